#pragma once

// The table-access package generator: the source of a PL/SQL package that encapsulates one
// table, with members that select a row by its primary key (as a ref cursor or as OUT
// parameters), merge, insert, update and delete rows.

#include "classlib/StringList.h"

#include <QDateTime>
#include <QString>

namespace qd {

class TOracleSession;

// What the generator reads of a table: its columns in column order.
struct TAccessColumn {
    QString Name;
    QString DataType; // as the dictionary describes it, e.g. "NUMBER (4)"
    bool NotNull = false;
    bool Key = false; // part of the primary key
};

// The package's name: "access_" and the first 23 characters of the table's name, lower case.
QString AccessPackageName(const QString &objectName);

// The package header and body for owner.objectName with these columns (at least one of them a
// key), stamped with generatedAt. Each list entry is one line.
void WriteAccessPackage(const QString &owner, const QString &objectName,
    const QList<TAccessColumn> &columns, const QDateTime &generatedAt, QStringList &spec,
    QStringList &body);

// Resolves objectName (possibly owner-qualified) on session and fills spec and body with the
// package's lines. An object without columns is left alone silently; one without columns or
// without a primary key is refused with an error message, the lists kept as they were. Any
// other failure (a dictionary error) ends the generation silently with both lists empty, so
// no half package is ever handed on.
void GenerateAccessPackage(TOracleSession &session, const QString &objectName, TStringList &spec,
    TStringList &body, const QDateTime &generatedAt = QDateTime::currentDateTime());

} // namespace qd
