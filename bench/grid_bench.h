#pragma once

#include <QList>
#include <QString>

#include <vector>

namespace mivo::bench {

// The distribution window's grid (the real DataGrid over ADOQ_MIVO with the
// window's columns, offscreen) on N load rows.
struct GridPoint {
    int rows = 0;
    QList<double> openNs; // ADOQ_MIVO opened on N rows, no view attached
    QList<double> engineNs; // SQLite alone on the same statement
    QList<double> buildNs; // DataGrid made over the open dataset and shown: model, columns, footers
    QList<double> reopenNs; // ADOQ_MIVO reopened while the grid shows it (model reset, footer sums)
    QList<double> paintNs; // every row painted: scrolled page by page, each page rendered into an image
    int pages = 0; // pages rendered per full paint
    QString imageSize; // size of the grid rendered
};

// Signs in, opens the distribution window, loads every teacher name into the
// teacher lookup list and measures the grid for each row count.
std::vector<GridPoint> runGridBench(const QString& exeFolder, const QString& dataFolder, const QString& databaseFile,
                                    const QList<int>& rowCounts, int repetitions);

} // namespace mivo::bench
