#pragma once

#include "db/connection.h"
#include "db/dataset.h"

namespace mivo::db {

// The second data module: the elective-load datasets. Created at start-up
// after the main window, kept until the program ends. Its elective datasets
// come with the elective-load window.
class TDM2 {
public:
    explicit TDM2(Connection* connection);
    TDM2(const TDM2&) = delete;
    TDM2& operator=(const TDM2&) = delete;

    Dataset ADOQ_vid_zaniatiy;
    DataSource DS_vid_zaniatiy{QStringLiteral("DS_vid_zaniatiy"), &ADOQ_vid_zaniatiy};
};

} // namespace mivo::db
