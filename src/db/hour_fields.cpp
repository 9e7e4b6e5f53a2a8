#include "db/hour_fields.h"

#include "db/dataset.h"

#include <vector>

namespace mivo::db {

void installHoursTotal(Dataset& dataset, const QString& totalField)
{
    std::vector<int> hourIdx;
    for (const char* name : kHourFields)
        hourIdx.push_back(dataset.fieldIndexOrThrow(QString::fromLatin1(name)));
    const int total = dataset.fieldIndexOrThrow(totalField);
    dataset.onCalcFields = [hourIdx, total](Dataset& ds, int row) {
        long double sum = 0;
        for (int idx : hourIdx) {
            const QVariant& v = ds.raw(row, idx);
            if (!v.isNull())
                sum += v.toDouble();
        }
        ds.setCalculated(row, total, double(sum));
    };
}

} // namespace mivo::db
