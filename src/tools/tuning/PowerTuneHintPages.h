#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace qd {

// One optimizer hint as the tuning window offers it: its exact name and whether it takes
// parameters (its parameter edit is then shown and must be filled).
struct TTuneHintChoice {
    QString name;
    bool takesParameters = false;
};

// A page of hints: its caption and its hints in the order they are shown.
struct TTuneHintPage {
    QString caption;
    std::vector<TTuneHintChoice> hints;
};

// The six hint pages in tab order.
const std::vector<TTuneHintPage> &TuneHintPages();

// The help memo's text for a hint from the hint help list (name, description, syntax lines):
// "Description:", the line after the name, an empty line, "Syntax:", the line after that.
// Lines missing from the list read empty.
QString TuneHintHelpText(const QStringList &helpLines, const QString &hint);

} // namespace qd
