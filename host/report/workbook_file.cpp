/*
 * Creates the workbook under a partial name and gives it its final name only once it has closed
 * without error, so a failed run leaves no half-written results.xlsx. A non-null book_ means the
 * book is still open; the destructor then closes it and deletes the partial file.
 */
#include "report/workbook_file.h"

#include "platform/atomic_file.h"
#include "platform/host_error.h"

namespace dur::host {

WorkbookFile::WorkbookFile(const std::filesystem::path& dir)
    : dir_(dir), partial_(dir / "results.xlsx.partial"), tmpdir_(dir.string())
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;  // one row at a time: a sheet may be large
    options.tmpdir = tmpdir_.data();
    book_ = workbook_new_opt(partial_.c_str(), &options);
    if (book_ == nullptr)
        throw RunError("cannot write results.xlsx in " + dir.string());
    bold_ = workbook_add_format(book_);
    format_set_bold(bold_);
}

WorkbookFile::~WorkbookFile()
{
    if (book_ == nullptr)
        return;
    workbook_close(book_);
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
}

void WorkbookFile::commit()
{
    lxw_workbook* book = book_;
    // Cleared before closing, because workbook_close frees the book even when it fails; otherwise
    // the destructor would close it a second time if this throws.
    book_ = nullptr;
    if (workbook_close(book) != LXW_NO_ERROR) {
        std::error_code ignored;
        std::filesystem::remove(partial_, ignored);
        throw RunError("cannot write results.xlsx in " + dir_.string() +
                       (no_space_left(dir_) ? ": No space left on device" : ""));
    }
    std::error_code ec;
    std::filesystem::rename(partial_, dir_ / "results.xlsx", ec);
    if (ec)
        throw RunError("cannot write results.xlsx in " + dir_.string() + ": " + ec.message());
}

}  // namespace dur::host
