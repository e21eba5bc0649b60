// results.xlsx as a file: written one row at a time under a temporary name
// in its folder and renamed into place by commit(); removed unless
// committed. A study's workbook and a network's share it.
#ifndef HOST_REPORT_WORKBOOK_FILE_H
#define HOST_REPORT_WORKBOOK_FILE_H

#include <filesystem>
#include <string>

#include <xlsxwriter.h>

namespace dur::host {

class WorkbookFile {
public:
    // Throws RunError when the file cannot be created.
    explicit WorkbookFile(const std::filesystem::path& dir);
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile&) = delete;
    WorkbookFile& operator=(const WorkbookFile&) = delete;

    lxw_workbook* book() const { return book_; }
    lxw_format* bold() const { return bold_; }

    // Closes the workbook, checks it and renames it to results.xlsx;
    // throws RunError with the reason.
    void commit();

private:
    std::filesystem::path dir_;
    std::filesystem::path partial_;
    std::string tmpdir_;
    lxw_workbook* book_ = nullptr;
    lxw_format* bold_ = nullptr;
};

}  // namespace dur::host

#endif
