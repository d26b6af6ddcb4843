#pragma once

#include <QString>
#include <QStringList>

namespace qd {

// The temporaries of atomic writes that are in flight, wherever they lie (beside a script of
// the user's as much as beside a state file), listed in one journal file: a line when one is
// about to be made and a line when it is gone (renamed over its target or removed). A process
// killed between the two leaves its line, and the next start removes the temporary: so a kill
// in the middle of a save leaves no hidden copy anywhere for good.
//
// Each line names the host, the process and the process's start time, so a start removes only
// what processes no longer running left, never what another running copy is writing. Nothing is
// removed that is not of the temporaries' own form (TemporaryFileName), so a damaged journal
// cannot cost a file of the user's.
//
// Without a journal (none set, or its file cannot be written) writes go on as before: the
// journal only ever helps the clean-up.

// Sets the journal file (an empty name: none). Set once at start, before the clean-up.
void SetTemporaryJournal(const QString &fileName);
QString TemporaryJournal();

// The hidden name of a temporary for target with the given random end: in target's folder,
// ".QuarloDesk-" + the target's name + "." + random + ".qdtmp". A name that would pass the
// system's limit is shortened in the part taken from the target.
QString TemporaryFileName(const QString &target, const QString &random);
// Whether a file name (without folder) has the form TemporaryFileName makes.
bool IsTemporaryFileName(const QString &name);

// Journal lines for temporary (an absolute path): about to be made, gone.
void JournalTemporaryMade(const QString &temporary);
void JournalTemporaryGone(const QString &temporary);

// Removes the temporaries the journal lists as in flight for processes that are no longer
// running and keeps only the lines of running ones; the paths removed.
QStringList RemoveJournalledTemporaries();

} // namespace qd
