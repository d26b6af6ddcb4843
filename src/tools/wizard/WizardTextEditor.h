#pragma once

// The wizard editor's SQL text box: a SQL editor, with its find, replace, go-to-line and comment
// commands, that reads and writes the text as lines.

#include <QStringList>
#include <QWidget>

namespace qd {

class TSQLEditor;

class WizardTextEditor : public QWidget {
    Q_OBJECT
public:
    explicit WizardTextEditor(QWidget *parent = nullptr);
    ~WizardTextEditor() override;

    // The text as lines; an empty text has none.
    QStringList lines() const;
    // Replaces the text without signalling a change.
    void setLines(const QStringList &lines);

    // The font (and its colour) of the SQL editor setting; the keywords are coloured blue.
    void setEditorFont(const QFont &font, const QColor &textColor);
    void addKeywords(const QStringList &keywords);

    TSQLEditor *memo() const { return m_memo; }

signals:
    // The user changed the text.
    void textChanged();

private:
    TSQLEditor *m_memo;
    bool m_loading = false;
};

} // namespace qd
