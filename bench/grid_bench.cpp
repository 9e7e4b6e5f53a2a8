#include "grid_bench.h"

#include "bench_program.h"
#include "engine_replay.h"

#include "db/connection.h"
#include "demo/demo_database.h"
#include "ui/qt/data_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QPainter>

#include <memory>
#include <stdexcept>

namespace mivo::bench {

namespace {

// The size of the grid on screen: a maximised distribution window on a
// 1920 x 1080 desktop gives its grid about this much room.
constexpr int kGridWidth = 1600;
constexpr int kGridHeight = 700;

void reopen(db::Dataset& rows, const QString& sql)
{
    rows.close();
    rows.setSql(sql);
    rows.open();
}

} // namespace

std::vector<GridPoint> runGridBench(const QString& exeFolder, const QString& dataFolder, const QString& databaseFile,
                                    const QList<int>& rowCounts, int repetitions)
{
    BenchProgram program(exeFolder, dataFolder);
    if (!program.signIn(QString(db::demo::kDemoUser.login), QString(db::demo::kDemoUser.password)))
        throw std::runtime_error("grid benchmark: sign-in refused");
    if (!ui::runStep(program.dialogs, [&] {
            program.form4->FormShow();
            program.form4->RzBitBtn2.click();
        }))
        throw std::runtime_error("grid benchmark: " + program.dialogs.errors().join(QLatin1Char('\n')).toStdString());
    load::TForm1& form = *app::Form1;
    db::TDM& dm = *program.dm;
    EngineReplay engine(databaseFile);

    // Every teacher, so that the name of every row's teacher is looked up.
    reopen(dm.ADOQ_t_fio, QStringLiteral("SELECT id_teacher, t_fio FROM t_fio"));
    db::Dataset& rows = dm.ADOQ_MIVO;

    std::vector<GridPoint> points;
    for (const int n : rowCounts) {
        GridPoint p;
        p.rows = n;
        const QString sql = QStringLiteral("SELECT TOP (%1) * FROM MIVO ORDER BY id_mivo").arg(n);
        // Fewer repetitions for the larger grids: their times are long and steady.
        const int reps = std::max(3, repetitions * 100 / std::max(100, n));
        for (int r = 0; r < reps; ++r) {
            rows.close();
            rows.setSql(sql);
            QElapsedTimer t;
            t.start();
            rows.open();
            p.openNs << double(t.nsecsElapsed());
            if (rows.recordCount() != n)
                throw std::runtime_error("grid benchmark: the database has fewer load rows than asked");

            db::StatementRecord record;
            record.sql = sql;
            p.engineNs << double(engine.replay({record}).nanoseconds);

            t.restart();
            auto grid = std::make_unique<ui::qt::DataGrid>(form.DBGridEh1, program.dialogs);
            grid->resize(kGridWidth, kGridHeight);
            grid->show();
            QApplication::processEvents();
            p.buildNs << double(t.nsecsElapsed());
            if (grid->model()->rowCount() != n)
                throw std::runtime_error("grid benchmark: the model does not show every row");

            t.restart();
            reopen(rows, sql);
            QApplication::processEvents();
            p.reopenNs << double(t.nsecsElapsed());

            // Every row painted once: page by page from the top, each page
            // rendered (titles, rows, footer) into an image of the grid's size.
            QImage image(grid->size(), QImage::Format_ARGB32_Premultiplied);
            const QModelIndex top = grid->model()->index(0, 0);
            grid->scrollTo(top, QAbstractItemView::PositionAtTop);
            QApplication::processEvents();
            int pages = 0;
            t.restart();
            for (int row = 0;;) {
                grid->scrollTo(grid->model()->index(row, 0), QAbstractItemView::PositionAtTop);
                grid->render(&image);
                ++pages;
                const int first = grid->rowAt(0);
                const int last = grid->rowAt(grid->viewport()->height() - 1);
                if (first < 0 || first > row)
                    throw std::runtime_error("grid benchmark: scrolling did not reach the row");
                if (last < 0 || last >= n - 1)
                    break; // the last row is on this page
                // The row cut at the bottom edge is painted again at the top
                // of the next page.
                row = std::max(row + 1, last);
            }
            p.paintNs << double(t.nsecsElapsed());
            p.pages = pages;
            p.imageSize = QStringLiteral("%1 x %2").arg(image.width()).arg(image.height());
        }
        points.push_back(p);
    }
    rows.close();
    return points;
}

} // namespace mivo::bench
