#pragma once

#include <QString>

namespace qd {

class CodeMemoCore;

// A search of an editor's text for a word, from the caret (or an edge of the text) forwards or
// backwards, that can be run a part at a time: each Step looks at about a given number of
// characters, so that a search through a big text leaves the thread free for the user between
// its parts, and goes on along a file that is still arriving. A match selects the text found
// (the caret at its far end in the search's direction). Without matchCase both sides are
// compared upper-cased the editor's way (UpperChar with its UpperCaseType); wholeWord wants a
// line break, a separator or the text's edge on both sides of the match.
//
// Edits between steps move paragraphs under the search; it goes on from the paragraph index it
// had reached (clamped to the text), so a match is always one that is there at the step that
// reports it.
class TTextFinder {
public:
    TTextFinder(CodeMemoCore &memo, const QString &text, bool forward, bool matchCase,
        bool wholeWord, bool fromEdge);

    enum Result { Found, NotFound, More };
    // Looks at about maxCharacters more characters. More: not done yet (forwards at the end of
    // a text still arriving, it waits there for more).
    Result Step(qint64 maxCharacters);

private:
    // Where the needle lies in paragraph par from offset on (backwards: the last match starting
    // at or before offset), or -1.
    qint64 findIn(qint64 par, qint64 offset) const;
    bool matchesAt(const char16_t *hay, qint64 length, qint64 at) const;
    void select(qint64 par, qint64 at);

    CodeMemoCore &m_memo;
    QString m_needle; // upper-cased without matchCase
    bool m_forward;
    bool m_matchCase;
    bool m_wholeWord;
    qint64 m_par = 0;
    qint64 m_offset = 0; // where the search in m_par starts (backwards: the last start allowed)
};

} // namespace qd
