#pragma once

#include <QList>
#include <QString>

#include <algorithm>

namespace mivo::bench {

// Median of samples (nanoseconds, bytes...); 0 for none.
inline double median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

inline double toMs(double nanoseconds)
{
    return nanoseconds / 1e6;
}

// Milliseconds with three significant decimals for small values.
inline QString ms(double nanoseconds)
{
    const double v = toMs(nanoseconds);
    return QString::number(v, 'f', v < 10 ? 2 : 1);
}

} // namespace mivo::bench
