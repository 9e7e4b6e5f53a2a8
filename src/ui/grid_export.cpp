#include "ui/grid_export.h"

#include "db/dataset.h"
#include "db/sql_text.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace mivo::ui {

namespace {

QVariant cellOf(const db::Dataset& ds, int row, int field, const GridColumn& column)
{
    const db::FieldDef& f = ds.field(field);
    const QVariant v = ds.value(row, field);
    if (!v.isValid() || v.isNull())
        return {};
    if (f.kind == db::FieldKind::Lookup)
        return db::sql::displayText(v);
    if (f.type == db::FieldType::Boolean || column.editor == CellEditor::CheckBox)
        return v.toBool() ? QStringLiteral("да") : QStringLiteral("нет");
    switch (f.type) {
    case db::FieldType::Float:
    case db::FieldType::Integer:
    case db::FieldType::AutoInc:
    case db::FieldType::Word: {
        bool ok = false;
        const double d = v.toDouble(&ok);
        return ok ? QVariant(d) : QVariant(db::sql::displayText(v));
    }
    case db::FieldType::DateTime:
        if (v.typeId() == QMetaType::QDateTime && v.toDateTime().isValid())
            return v.toDateTime();
        return db::sql::displayText(v);
    default:
        return db::sql::displayText(v);
    }
}

bool numericField(const db::FieldDef& f, const GridColumn& column)
{
    if (f.kind == db::FieldKind::Lookup || f.type == db::FieldType::Boolean || column.editor == CellEditor::CheckBox)
        return false;
    return f.type == db::FieldType::Float || f.type == db::FieldType::Integer || f.type == db::FieldType::AutoInc
        || f.type == db::FieldType::Word;
}

QByteArray utf8(const QString& s)
{
    return s.toUtf8();
}

QString columnName(int column)
{
    char name[16] = {};
    lxw_col_to_name(name, lxw_col_t(column), 0);
    return QString::fromLatin1(name);
}

// A sheet name Excel takes: at most 31 characters, none of []:*?/\ and no
// apostrophe at either end.
QString sheetName(const QString& caption)
{
    QString s = caption;
    for (QChar c : {u'[', u']', u':', u'*', u'?', u'/', u'\\'})
        s.remove(c);
    s = s.trimmed();
    while (s.startsWith(QLatin1Char('\'')))
        s.remove(0, 1);
    s = s.left(31).trimmed();
    while (s.endsWith(QLatin1Char('\'')))
        s.chop(1);
    return s.isEmpty() ? QStringLiteral("Лист1") : s;
}

// Characters of the longest line a cell shows, for the column's width.
int shownLength(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double)
        return int(db::sql::displayText(v).size());
    if (v.typeId() == QMetaType::QDateTime)
        return 19;
    return int(v.toString().size());
}

QString fileNameFrom(const QString& caption)
{
    QString s = caption;
    for (QChar c : {u'<', u'>', u':', u'"', u'/', u'\\', u'|', u'?', u'*'})
        s.replace(c, QLatin1Char(' '));
    s = s.simplified();
    return (s.isEmpty() ? QStringLiteral("Таблица") : s) + QStringLiteral(".xlsx");
}

} // namespace

GridExport collectGridExport(const Grid& grid, const std::vector<int>& order)
{
    GridExport out;
    if (grid.exportTitle)
        out.title = grid.exportTitle();
    else if (!grid.description.isEmpty())
        out.title << grid.description;
    out.title.removeAll(QString());

    std::vector<int> logical = order;
    if (logical.empty())
        for (int i = 0; i < int(grid.columns.size()); ++i)
            logical.push_back(i);

    const db::Dataset& ds = *grid.dataset();
    std::vector<std::pair<int, int>> taken; // grid column, dataset field
    for (int c : logical) {
        if (c < 0 || size_t(c) >= grid.columns.size())
            continue;
        const GridColumn& col = grid.columns[size_t(c)];
        if (!col.visible || col.editor == CellEditor::Button || col.field.isEmpty())
            continue;
        const int field = ds.fieldIndex(col.field);
        GridExport::Column e;
        e.title = col.title.trimmed();
        e.width = col.width;
        e.numeric = field >= 0 && numericField(ds.field(field), col);
        e.footer = col.footer;
        e.footerText = col.footer == FooterKind::Text ? col.footerText.trimmed() : QString();
        if (ds.isOpen() && (col.footer == FooterKind::Sum || col.footer == FooterKind::Count))
            e.footerValue = grid.footerValue(c);
        out.columns.push_back(e);
        taken.emplace_back(c, field);
    }
    if (ds.isOpen()) {
        const int rows = ds.recordCount();
        out.rows.reserve(size_t(rows));
        for (int r = 0; r < rows; ++r) {
            std::vector<QVariant> cells;
            cells.reserve(taken.size());
            for (const auto& [c, field] : taken)
                cells.push_back(field < 0 ? QVariant() : cellOf(ds, r, field, grid.columns[size_t(c)]));
            out.rows.push_back(std::move(cells));
        }
    }
    return out;
}

namespace {

// Writes the workbook into `path`, a name the writer library can open
// (see writeXlsx), with its temporary files in `scratchFolder`. Returns an
// empty text or what went wrong, naming `file`, the file the user chose.
QString writeWorkbook(const GridExport& data, const QString& path, const QString& scratchFolder, const QString& file)
{
    const QByteArray name = QFile::encodeName(path);
    QByteArray tmpdir = QFile::encodeName(QDir::toNativeSeparators(scratchFolder));
    lxw_workbook_options options {LXW_FALSE, tmpdir.data(), LXW_FALSE};
    lxw_workbook* book = workbook_new_opt(name.constData(), &options);
    if (!book)
        return QStringLiteral("Не удалось начать запись файла «%1»: не хватает памяти.").arg(file);
    const QString caption = data.title.isEmpty() ? QString() : data.title.first();
    const QByteArray sheetTitle = utf8(sheetName(caption));
    lxw_worksheet* sheet = workbook_add_worksheet(book, sheetTitle.constData());

    lxw_format* heading = workbook_add_format(book);
    format_set_bold(heading);
    format_set_font_size(heading, 14);
    lxw_format* titleLine = workbook_add_format(book);
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    format_set_text_wrap(header);
    format_set_align(header, LXW_ALIGN_CENTER);
    format_set_align(header, LXW_ALIGN_VERTICAL_CENTER);
    format_set_border(header, LXW_BORDER_THIN);
    format_set_bg_color(header, 0xE3ECF4);
    // "General": Excel shows the decimals a value has (36, 1,5, 4,25) with
    // the user's own decimal separator and no trailing one on whole numbers.
    lxw_format* number = workbook_add_format(book);
    format_set_num_format(number, "General");
    lxw_format* text = workbook_add_format(book);
    lxw_format* date = workbook_add_format(book);
    format_set_num_format(date, "dd.mm.yyyy hh:mm:ss");
    lxw_format* footer = workbook_add_format(book);
    format_set_bold(footer);
    format_set_top(footer, LXW_BORDER_THIN);
    lxw_format* footerNumber = workbook_add_format(book);
    format_set_bold(footerNumber);
    format_set_top(footerNumber, LXW_BORDER_THIN);
    format_set_num_format(footerNumber, "General");

    lxw_row_t row = 0;
    for (int i = 0; i < data.title.size(); ++i, ++row)
        worksheet_write_string(sheet, row, 0, utf8(data.title[i]).constData(), i == 0 ? heading : titleLine);
    if (!data.title.isEmpty())
        ++row; // a blank row between the title block and the table

    const int columns = int(data.columns.size());
    const lxw_row_t headerRow = row;
    std::vector<int> widths(size_t(columns), 4);
    int headerLines = 1;
    for (int c = 0; c < columns; ++c) {
        const GridExport::Column& col = data.columns[size_t(c)];
        worksheet_write_string(sheet, headerRow, lxw_col_t(c), utf8(col.title).constData(), header);
        int longestWord = 0;
        for (const QString& word : col.title.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            longestWord = std::max(longestWord, int(word.size()));
        widths[size_t(c)] = std::max(widths[size_t(c)], longestWord + 1);
    }
    lxw_row_t r = headerRow + 1;
    for (const std::vector<QVariant>& cells : data.rows) {
        for (int c = 0; c < columns && c < int(cells.size()); ++c) {
            const QVariant& v = cells[size_t(c)];
            if (!v.isValid() || v.isNull())
                continue;
            const lxw_col_t col = lxw_col_t(c);
            if (v.typeId() == QMetaType::Double) {
                worksheet_write_number(sheet, r, col, v.toDouble(), number);
            } else if (v.typeId() == QMetaType::QDateTime) {
                const QDateTime dt = v.toDateTime();
                lxw_datetime when = {dt.date().year(), dt.date().month(),  dt.date().day(),
                                     dt.time().hour(), dt.time().minute(), double(dt.time().second())};
                worksheet_write_datetime(sheet, r, col, &when, date);
            } else {
                worksheet_write_string(sheet, r, col, utf8(v.toString()).constData(), text);
            }
            widths[size_t(c)] = std::max(widths[size_t(c)], shownLength(v) + 1);
        }
        ++r;
    }
    const lxw_row_t lastRow = r - 1; // the header row when there are no rows

    bool hasFooter = false;
    for (const GridExport::Column& col : data.columns)
        hasFooter = hasFooter || col.footer != FooterKind::None;
    if (hasFooter) {
        const bool anyRows = lastRow > headerRow;
        for (int c = 0; c < columns; ++c) {
            const GridExport::Column& col = data.columns[size_t(c)];
            const lxw_col_t column = lxw_col_t(c);
            const QString range = QStringLiteral("%1%2:%1%3").arg(columnName(c)).arg(headerRow + 2).arg(lastRow + 1);
            switch (col.footer) {
            case FooterKind::Sum:
                if (anyRows)
                    worksheet_write_formula_num(sheet, r, column,
                                                utf8(QStringLiteral("=SUM(") + range + u')').constData(), footerNumber,
                                                col.footerValue);
                else
                    worksheet_write_number(sheet, r, column, 0, footerNumber);
                break;
            case FooterKind::Count:
                if (anyRows)
                    worksheet_write_formula_num(sheet, r, column,
                                                utf8(QStringLiteral("=ROWS(") + range + u')').constData(), footerNumber,
                                                col.footerValue);
                else
                    worksheet_write_number(sheet, r, column, 0, footerNumber);
                break;
            case FooterKind::Text:
                worksheet_write_string(sheet, r, column, utf8(col.footerText).constData(), footer);
                break;
            case FooterKind::None:
                worksheet_write_blank(sheet, r, column, footer);
                break;
            }
        }
    }

    for (int c = 0; c < columns; ++c) {
        const int width = std::min(widths[size_t(c)], 50);
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
        const int titleLength = int(data.columns[size_t(c)].title.size());
        headerLines = std::max(headerLines, std::min(6, (titleLength + width - 1) / std::max(1, width)));
    }
    if (columns > 0) {
        worksheet_set_row(sheet, headerRow, 15.0 * headerLines, nullptr);
        worksheet_freeze_panes(sheet, headerRow + 1, 0);
        worksheet_autofilter(sheet, headerRow, 0, lastRow, lxw_col_t(columns - 1));
    }

    const lxw_error error = workbook_close(book);
    if (error != LXW_NO_ERROR)
        return QStringLiteral("Не удалось записать файл «%1»: %2").arg(file, QString::fromUtf8(lxw_strerror(error)));
    return {};
}

// Whether the system's narrow (8-bit) encoding of file names holds every
// character of the path: on Windows that is the ANSI code page, which may
// lack letters of a name the user chose; elsewhere UTF-8, which holds all.
bool narrowNameHolds(const QString& path)
{
    return QFile::decodeName(QFile::encodeName(path)) == path;
}

// Folders the writer library may write in, best first: the chosen file's
// own folder, the temporary folder, and on Windows their short (8.3) forms
// ("C:/Users/D0B8~1/..."), which are ASCII where the volume keeps them.
QStringList scratchFolders(const QString& file)
{
    QStringList folders {QFileInfo(file).absolutePath(), QDir::tempPath()};
#ifdef Q_OS_WIN
    for (const QString& folder : QStringList(folders)) {
        const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
        const DWORD size = GetShortPathNameW(path.c_str(), nullptr, 0);
        if (size == 0)
            continue;
        std::wstring shortPath(size, L'\0');
        const DWORD length = GetShortPathNameW(path.c_str(), shortPath.data(), size);
        if (length > 0 && length < size)
            folders << QDir::fromNativeSeparators(QString::fromWCharArray(shortPath.data(), qsizetype(length)));
    }
#endif
    return folders;
}

} // namespace

QString writeXlsx(const GridExport& data, const QString& file)
{
    // No file name holds the NUL character: the system would take the name
    // cut at it and write another file than the one named.
    if (file.contains(QChar(u'\0')))
        return QStringLiteral("Имя файла «%1» содержит символ U+0000 (NUL), которого в имени файла быть не может. "
                              "Файл не записан: выберите другое имя.")
            .arg(QString(file).replace(QChar(u'\0'), QStringLiteral("\\0")));
    // The file is opened here first: a folder that cannot be written to is
    // told with the system's own reason, which the writer would not keep.
    // Until commit() the chosen file is untouched (unless only writing into
    // it directly is allowed): a failure leaves an existing file as it was
    // and no new one.
    QSaveFile out(file);
    out.setDirectWriteFallback(true);
    if (!out.open(QIODevice::WriteOnly))
        return QStringLiteral("Не удалось создать файл «%1»: %2").arg(file, out.errorString());

    // The writer library opens files by their narrow names, which on
    // Windows cannot hold every name (Cyrillic on a Western system). It
    // writes under an ASCII name in a folder whose path the narrow encoding
    // holds (scratchFolders); Qt then moves the workbook into place under
    // the chosen name.
    std::unique_ptr<QTemporaryFile> scratch;
    QString scratchFolder;
    QString scratchFailure;
    for (const QString& folder : scratchFolders(file)) {
        if (folder.isEmpty() || !narrowNameHolds(folder)) // empty: no temporary folder
            continue;
        auto candidate = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/mivo-export-XXXXXX.xlsx"));
        if (candidate->open()) {
            candidate->close(); // the library opens it by its name
            scratch = std::move(candidate);
            scratchFolder = folder;
            break;
        }
        scratchFailure = QStringLiteral("не удалось создать временный файл в папке «%1»: %2")
                             .arg(QDir::toNativeSeparators(folder), candidate->errorString());
    }
    if (!scratch)
        return QStringLiteral("Не удалось записать файл «%1»: %2")
            .arg(file, !scratchFailure.isEmpty()
                     ? scratchFailure
                     : QStringLiteral("библиотека записи книг Excel открывает файлы по именам в кодировке "
                                      "системы, а ни путь папки файла, ни путь папки временных файлов «%1» "
                                      "(ни их короткие имена) в ней не записываются. Выберите папку, в пути "
                                      "которой только латинские буквы и цифры.")
                           .arg(QDir::toNativeSeparators(QDir::tempPath())));

    const QString failure = writeWorkbook(data, scratch->fileName(), scratchFolder, file);
    if (!failure.isEmpty())
        return failure;

    // Moved into place: copied into the file opened at the start, which
    // then replaces the chosen one in one step.
    QFile written(scratch->fileName());
    const auto unreadable = [&] {
        return QStringLiteral("Не удалось записать файл «%1»: не удалось прочитать записанную книгу «%2»: %3")
            .arg(file, QDir::toNativeSeparators(written.fileName()), written.errorString());
    };
    if (!written.open(QIODevice::ReadOnly))
        return unreadable();
    char buffer[64 * 1024];
    for (qint64 n; (n = written.read(buffer, sizeof buffer)) > 0;) {
        if (out.write(buffer, n) != n)
            break; // commit() tells the reason
    }
    if (written.error() != QFileDevice::NoError)
        return unreadable();
    if (!out.commit())
        return QStringLiteral("Не удалось записать файл «%1»: %2").arg(file, out.errorString());
    return {};
}

bool exportGrid(const Grid& grid, Dialogs& dialogs, const std::vector<int>& order)
{
    const GridExport data = collectGridExport(grid, order);
    const QString file = dialogs.saveFileName(QStringLiteral("Экспорт в Excel"),
                                              fileNameFrom(data.title.isEmpty() ? QString() : data.title.first()),
                                              QStringLiteral("Книга Excel (*.xlsx)"));
    if (file.isEmpty())
        return false;
    const QString failure = writeXlsx(data, file);
    if (!failure.isEmpty()) {
        dialogs.message(failure, QStringLiteral("Экспорт в Excel"), MsgButton::Ok, Icon::Error);
        return false;
    }
    dialogs.message(QStringLiteral("Таблица сохранена в файл «%1».").arg(QFileInfo(file).absoluteFilePath()),
                    QStringLiteral("Экспорт в Excel"), MsgButton::Ok, Icon::Information);
    return true;
}

QStringList exportTitleLines(const QString& caption, std::initializer_list<std::pair<QString, QString>> chosen)
{
    QStringList lines {caption};
    for (const auto& [label, value] : chosen)
        if (!value.trimmed().isEmpty())
            lines << label + QStringLiteral(": ") + value.trimmed();
    return lines;
}

} // namespace mivo::ui
