// One column of a survey's CSV file (a cover-meter survey, say): the
// numbers an input is fitted to, each with the line it came from.
#ifndef HOST_STUDY_SURVEY_COLUMN_H
#define HOST_STUDY_SURVEY_COLUMN_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dur::host {

// Fewer numbers than this fit nothing worth sampling.
inline constexpr std::size_t min_fit_values = 5;

struct SurveyColumn {
    std::vector<double> values;
    std::vector<int> lines;  // of each value, 1-based
};

// The numbers of `column` in `text`, the contents of the file `name`: a
// header that names the columns, then one row per line. A blank cell is a
// reading not taken and is skipped. Throws InputError "name:line: ..."
// for a header without the column, a row of another width, a cell that is
// not a finite number, or fewer than min_fit_values numbers.
SurveyColumn read_survey_column(std::string_view text, const std::string& name, const std::string& column);

}  // namespace dur::host

#endif
