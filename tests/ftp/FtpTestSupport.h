#pragma once

#include "ftp/FtpUtils.h"

#include <QDate>
#include <QStringList>

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace qd::test {

// Fixes the FTP client's idea of today for the life of the object, so that year-less listing
// dates and cache ages do not depend on the day the tests run.
class FixedFtpDate {
public:
    explicit FixedFtpDate(QDate date) { SetFixedFtpDate(date); }
    ~FixedFtpDate() { SetFixedFtpDate(QDate()); }
    FixedFtpDate(const FixedFtpDate &) = delete;
    FixedFtpDate &operator=(const FixedFtpDate &) = delete;
};

} // namespace qd::test
