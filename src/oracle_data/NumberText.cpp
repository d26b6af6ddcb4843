/*
 * Tells whether a field was bound as a string while the main query reports its column as NUMBER,
 * by finding the field's info entry and comparing both types.
 */
#include "oracle_data/NumberText.h"

#include "oracle/OracleQuery.h"
#include "oracle_data/OracleDataSet.h"

namespace qd {

bool IsNumberReadAsText(TOracleDataSet &dataSet, const TField *field)
{
    const TOracleQuery *query = dataSet.MainQuery();
    if (!field || !query)
        return false;
    TOracleFieldInfoList &infos = dataSet.FieldInfo();
    for (int i = 0; i < infos.Count(); ++i) {
        const TOracleFieldInfo *info = infos.Items(i);
        if (info->Field != field)
            continue;
        const int column = info->ColumnIndex;
        // A negative or out-of-range column index counts as not read as text.
        return info->DataType == SQLT_STR && column >= 0 && column < query->FieldCount()
            && query->FieldInternalType(column) == SQLT_NUM;
    }
    return false;
}

} // namespace qd
