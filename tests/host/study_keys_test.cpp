// The table of a study file's keys, which the manual prints, held to the
// readers: every key it lists for a table is one that table's reader takes,
// every key a reader takes is listed, and each fallback it states is what a
// study that leaves the key out gets.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host_error.h"
#include "platform/number_text.h"
#include "sampling/sampler.h"
#include "study/study_file.h"
#include "study/study_keys.h"

namespace dur::test {
namespace {

using host::Study;
using host::StudyKey;

// The smallest study used here, and one the reader accepts as it stands: the fallbacks below are
// read from it. The keys under test must stay out of it. It ends in a newline so that more lines
// can be appended, and it comes first because other globals are built from it during
// initialisation.
const std::string minimal_study = "export = \"Mirkast_ti\"\nsamples = 100\n";
// Gives the study one random input, which the sobol and subset analyses need. It opens the table
// [inputs], and in TOML a bare key after a header belongs to that table, so top-level keys have to
// be placed before it.
const std::string random_cover = "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n";
// Holds no key of [costs] whose fallback is tested below; adding one, such as inflation, would
// make its case read the given value instead. It also goes before [protection], which is refused
// in a study without costs.
const std::string costs =
    "[costs]\nrepair = 100\nrepair_interval = 10\ndiscount_rate = 0.02\nhorizon = 50\n";

// A study with `line` (KEY = value) in the given table, and whatever that
// table needs around it.
const std::map<std::string, std::function<std::string(const std::string&)>> in_table = {
    {"", [](const std::string& line) { return minimal_study + line + "\n"; }},
    {"time", [](const std::string& line) { return minimal_study + "time = { " + line + " }\n"; }},
    {"inputs.SYMBOL",
     [](const std::string& line) { return minimal_study + "[inputs]\ncover = { fit = \"survey.csv\", " + line + " }\n"; }},
    {"correlation", [](const std::string& line) { return minimal_study + random_cover + "[[correlation]]\n" + line + "\n"; }},
    {"evidence",
     [](const std::string& line) { return minimal_study + "[[evidence]]\nkind = \"no_initiation\"\n" + line + "\n"; }},
    {"model", [](const std::string& line) { return "samples = 10\n[model]\n" + line + "\n"; }},
    {"propagation", [](const std::string& line) { return minimal_study + "[propagation]\n" + line + "\n"; }},
    {"propagation.model",
     [](const std::string& line) {
         // limit is given but rate is not, because a rate together with a [propagation.model] is
         // refused, and that error could take the place of the one about the key under test.
         return minimal_study + "[propagation]\nlimit = \"cracking\"\n[propagation.model]\n" + line + "\n";
     }},
    {"member", [](const std::string& line) { return minimal_study + random_cover + "[member]\n" + line + "\n"; }},
    {"costs", [](const std::string& line) { return minimal_study + "[costs]\n" + line + "\n"; }},
    {"protection", [](const std::string& line) { return minimal_study + costs + "[protection]\n" + line + "\n"; }},
};

// Turns the outcome of parsing into a string that tests can compare: the error text if the study
// is refused, an empty string if it is accepted. Only InputError is turned into text; another
// exception passes through and fails the calling test.
std::string message_of(const std::string& text)
{
    try {
        (void)host::parse_study(text, "s.toml");
    } catch (const host::InputError& e) {
        // what() belongs to the exception, which ends with the handler; returning a std::string
        // copies the text before that.
        return e.what();
    }
    return "";
}

// The names a message lists after "(expected ", up to its ")", without
// the words that join them: "(expected inputs, and rank or pearson)".
std::vector<std::string> expected_names(const std::string& message)
{
    std::vector<std::string> names;
    const std::size_t from = message.find("(expected ");
    // A message without such a list gives no names, which a comparison with a table's keys then
    // shows as a mismatch.
    if (from == std::string::npos)
        return names;
    // The first closing parenthesis ends the list, so what the message says after it is not taken
    // for a name. If there is none, this is npos and the size check in the loop sets the end.
    const std::size_t to = message.find(')', from);
    std::string name;
    // "(expected " is 10 characters long, so the scan starts at the first name. The closing
    // parenthesis is included because a name is stored only when a separator follows it: in
    // "(expected inputs, and rank or pearson)" it is the ")" that stores pearson.
    for (std::size_t i = from + 10; i <= to && i < message.size(); ++i) {
        const char c = message[i];
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for a non-ASCII byte. The underscore is part of names such as repair_share.
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_') {
            name += c;
            continue;
        }
        // A comma followed by a space makes two separators in a row, and the second finds an empty
        // name. Joining words are dropped here, so a key called "and" or "or" could not be
        // recognised.
        if (!name.empty() && name != "and" && name != "or")
            names.push_back(name);
        name.clear();
    }
    return names;
}

// Keeps in_table complete. The next test looks tables up with at(), which throws on a missing one;
// here the missing table is named instead.
TEST(StudyKeys, EveryTableHasAStudyToTryItsKeysIn)
{
    for (const char* table : host::study_key_tables())
        EXPECT_TRUE(in_table.count(table)) << "no study for the table \"" << table << "\"";
}

TEST(StudyKeys, EveryListedKeyIsOneItsReaderTakes)
{
    for (const StudyKey& k : host::study_key_table()) {
        // The value 1 need not suit the key: a text key such as method may well be refused for its
        // type. Only a complaint that the key is unknown counts as a failure, so one value serves
        // for all rows.
        const std::string message = message_of(in_table.at(k.table)(std::string(k.key) + " = 1"));
        EXPECT_EQ(message.find("unknown key \"" + std::string(k.key) + "\""), std::string::npos)
            << "[" << k.table << "] " << k.key << ": " << message;
    }
}

// Compares the list in the error message with the key table in both directions: a key missing from
// either side, or a different order, makes the two vectors unequal.
TEST(StudyKeys, AnUnknownKeyIsToldTheTablesKeysAndNoOthers)
{
    for (const auto& [table, study] : in_table) {
        // colour must not become a key of any of these tables. For the inputs table the study
        // names survey.csv, which this test does not create, so the reader has to complain about
        // the key and not about the file.
        const std::string message = message_of(study("colour = 1"));
        // Without this message there is no list to compare, so the test stops here, also for the
        // tables still to come.
        ASSERT_NE(message.find("unknown key \"colour\""), std::string::npos) << "[" << table << "] " << message;
        std::vector<std::string> listed;
        // Copied into std::string so that the comparison below is by text and not by pointer.
        for (const char* key : host::study_keys_of(table))
            listed.emplace_back(key);
        EXPECT_EQ(expected_names(message), listed) << "[" << table << "] " << message;
    }
}

// A study in which each whole-number setting of the top level applies:
// the analyses that have settings run, and there is evidence.
const std::string every_setting_applies = minimal_study + "analysis = [\"sampling\", \"sobol\", \"subset\"]\n";
// Starts with [inputs], so it has to be added after the last top-level key. The evidence is at age
// 10.
const std::string with_evidence = random_cover + "[[evidence]]\nkind = \"no_initiation\"\nage = 10\n";

// The bounds a whole number's row states, "at least A and at most B", are
// the reader's: A and B are taken, A - 1 and B + 1 refused at the key.
TEST(StudyKeys, TheBoundsOfWholeNumbersAreTheReadersOwn)
{
    // One study for each table that has whole numbers with two bounds, built so that both bounds
    // can be accepted. TOML refuses a key given twice, so for samples the study is put together
    // again from the export line and what follows minimal_study, which is the analysis line.
    const std::map<std::string, std::function<std::string(const std::string&)>> studies = {
        {"",
         [](const std::string& line) {
             // samples stands in the study already: the line replaces it.
             const std::string study = line.starts_with("samples ")
                                           ? "export = \"Mirkast_ti\"\n" + every_setting_applies.substr(minimal_study.size())
                                           : every_setting_applies;
             // The line under test goes between the top-level keys and the first table header;
             // after with_evidence it would be read as a key of [[evidence]].
             return study + line + "\n" + with_evidence;
         }},
        {"member",
         [](const std::string& line) {
             // With start and end both 0 the grid holds a single time. The line comes last, where
             // it falls under [member], the table still open at that point.
             return minimal_study + "time = { start = 0, end = 0, step = 1 }\n" + random_cover +
                    "[member]\nlength = 4\ncell = 1\nfields = [\"cover\"]\ncorrelation_length = 2\n" + line + "\n";
         }},
    };
    // With an empty line the study must be accepted as it is; otherwise each refusal below could
    // come from the study and not from the bound.
    ASSERT_EQ(message_of(studies.at("")("")), "");
    int checked = 0;
    for (const StudyKey& k : host::study_key_table()) {
        long long least = 0, most = 0;
        int read = 0;
        // Rows that state no such pair of bounds are skipped. sscanf does not count %n, so a full
        // match returns 2: "at least 2 and at most 10" gives 2, while "at least 2" alone gives 1
        // and is passed over.
        if (std::string_view(k.type) != "whole number" ||
            std::sscanf(k.allowed, "at least %lld and at most %lld%n", &least, &most, &read) != 2)
            continue;
        // Adds the table and the key to each failure reported in this round of the loop, as the
        // checks below do not name them.
        SCOPED_TRACE(std::string("[") + k.table + "] " + k.key);
        const auto study = studies.find(k.table);
        // Has to stop the test, because the lambda below dereferences this iterator. A new table
        // with bounded whole numbers fails here until it is given a study above.
        ASSERT_NE(study, studies.end()) << "no study here to try the bounds of this table's keys";
        // Writes the key with one value into its study and returns the error, or an empty string
        // if the value is taken.
        auto with = [&](long long v) { return message_of(study->second(std::string(k.key) + " = " + std::to_string(v))); };
        EXPECT_EQ(with(least), "");
        EXPECT_EQ(with(most), "");
        // The message has to name the key, which ties the refusal to it. If the value is wrongly
        // accepted the message is empty, the key is not found, and the check fails as well. A row
        // stating 2 and 10 is thus tried with 2, 10, 1 and 11.
        EXPECT_NE(with(least - 1).find(k.key), std::string::npos);
        EXPECT_NE(with(most + 1).find(k.key), std::string::npos);
        ++checked;
    }
    // The loop skips what it cannot parse, so a change in the wording of the table would leave
    // nothing to check; this keeps the test from passing in that case.
    EXPECT_GT(checked, 0);
}

// The reader's own words for every key a study leaves out; each value
// fallback of the table must be read here.
std::string shown(double v) { return host::exact_number(v); }
// Adds the quotes a text has in a study file, because the table states its fallbacks in that form.
// The text is put in as it is, without escaping.
std::string in_quotes(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Unlike message_of, this lets InputError out: a study meant to show a fallback has to be
// accepted, and a refusal fails the test that asked for it.
Study study_of(const std::string& text) { return host::parse_study(text, "s.toml"); }

// Ties a key to a function that parses a study without it and writes out the value found, spelled
// as in the table. The work is put off until the test calls read, since an exception thrown while
// globals are initialised would end the program before a test ran.
struct FallbackRead {
    const char* table;
    const char* key;
    std::function<std::string()> read;
};

// Each study leaves out the key in question and gives what is needed for the setting to apply: a
// random input for sobol and subset, evidence for updating, the required keys for member and
// costs. For one key of time the other two are given, so the fallback is seen to hold inside a
// partly filled table too.
const FallbackRead read_fallbacks[] = {
    {"", "method", [] { return in_quotes(study_of(minimal_study).method->name); }},
    {"", "seed", [] { return std::to_string(study_of(minimal_study).seed); }},
    {"", "target_beta", [] { return shown(study_of(minimal_study).target_beta); }},
    {"", "time",
     [] {
         const host::TimeGrid g = study_of(minimal_study).time;
         // Spaces, commas and order are part of the comparison, so this must follow the table's
         // text for time to the letter.
         return "{ start = " + shown(g.start) + ", end = " + shown(g.end) + ", step = " + shown(g.step) + " }";
     }},
    {"", "analysis",
     [] {
         const host::Analyses a = study_of(minimal_study).analyses;
         // The fallback is a list of one, so it is not enough that sampling is on; the other
         // analyses must be off. A new analysis has to be added to this condition, or it could be
         // on by default unnoticed.
         const bool only_sampling = a.sampling && !a.form && !a.sorm && !a.importance && !a.sobol && !a.subset;
         return std::string(only_sampling ? "[\"sampling\"]" : "something else");
     }},
    {"", "target_cov", [] { return shown(study_of(minimal_study).target_cov); }},
    {"", "updating",
     [] {
         const Study s = study_of(minimal_study + "[[evidence]]\nkind = \"no_initiation\"\nage = 10\n");
         // An enumerator has no text of its own, so the expected one is spelled out here; for
         // another value the returned words match no fallback and the comparison fails.
         return std::string(s.updating == host::UpdatingMethod::automatic ? "\"auto\"" : "something else");
     }},
    {"", "sobol_samples",
     [] { return std::to_string(study_of(minimal_study + "analysis = [\"sobol\"]\n" + random_cover).sobol.samples); }},
    {"", "sobol_estimator",
     [] {
         return in_quotes(host::sobol_estimator_name(study_of(minimal_study + "analysis = [\"sobol\"]\n" + random_cover).sobol.estimator));
     }},
    {"", "sobol_bootstrap",
     [] { return std::to_string(study_of(minimal_study + "analysis = [\"sobol\"]\n" + random_cover).sobol.bootstrap); }},
    {"", "subset_p0", [] { return shown(study_of(minimal_study + "analysis = [\"subset\"]\n" + random_cover).subset.p0); }},
    {"", "subset_samples",
     [] { return std::to_string(study_of(minimal_study + "analysis = [\"subset\"]\n" + random_cover).subset.samples); }},
    {"", "subset_max_levels",
     [] { return std::to_string(study_of(minimal_study + "analysis = [\"subset\"]\n" + random_cover).subset.max_levels); }},
    {"time", "start", [] { return shown(study_of(minimal_study + "time = { end = 50, step = 5 }\n").time.start); }},
    {"time", "end", [] { return shown(study_of(minimal_study + "time = { start = 10, step = 5 }\n").time.end); }},
    {"time", "step", [] { return shown(study_of(minimal_study + "time = { start = 10, end = 50 }\n").time.step); }},
    {"member", "width", [] { return shown(study_of(minimal_study + random_cover + "[member]\nlength = 4\ncell = 1\n"
                                                         "fields = [\"cover\"]\ncorrelation_length = 2\n").member->width); }},
    {"member", "correlation",
     [] {
         const Study s = study_of(minimal_study + random_cover + "[member]\nlength = 4\ncell = 1\nfields = [\"cover\"]\n"
                                                        "correlation_length = 2\n");
         // As for updating, the spelling is tied to the enumerator by hand, so renaming the option
         // in study files means changing it here and in the table.
         return std::string(s.member->covariance.kind == host::FieldCorrelation::exponential ? "\"exponential\""
                                                                                            : "something else");
     }},
    {"member", "realisations",
     [] {
         return std::to_string(study_of(minimal_study + random_cover + "[member]\nlength = 4\ncell = 1\nfields = [\"cover\"]\n"
                                                              "correlation_length = 2\n").member->realisations);
     }},
    {"member", "kl_variance",
     [] {
         return shown(study_of(minimal_study + random_cover + "[member]\nlength = 4\ncell = 1\nfields = [\"cover\"]\n"
                                                     "correlation_length = 2\n").member->covariance.kl_share);
     }},
    {"costs", "currency", [] { return in_quotes(study_of(minimal_study + costs).costs->currency); }},
    {"costs", "unit", [] { return in_quotes(study_of(minimal_study + costs).costs->unit); }},
    {"costs", "initial", [] { return shown(study_of(minimal_study + costs).costs->initial); }},
    {"costs", "repair_share", [] { return shown(study_of(minimal_study + costs).costs->repair_share); }},
    {"costs", "inflation", [] { return shown(study_of(minimal_study + costs).costs->inflation); }},
};

// A fallback the file would write: a number, a text, a list or a table.
bool is_value(const char* fallback)
{
    // Decides by the first character alone: 0.5, "mc", ["sampling"] and { start = 0 } count as
    // values, a text that starts with a letter does not, and neither does an empty one. A number
    // with a minus sign in front would not be recognised either. The cast keeps isdigit defined
    // for non-ASCII bytes.
    return std::isdigit(static_cast<unsigned char>(*fallback)) != 0 || *fallback == '"' || *fallback == '[' ||
           *fallback == '{';
}

// Checks in two directions: each value the table states is read from a real study and compared,
// and then each case above must still belong to a row that states a value. The second pass catches
// cases left behind when a key is renamed or loses its fallback.
TEST(StudyKeys, EachFallbackIsWhatAStudyWithoutTheKeyGets)
{
    for (const StudyKey& k : host::study_key_table()) {
        if (!is_value(k.fallback))
            continue;
        const auto read = std::find_if(std::begin(read_fallbacks), std::end(read_fallbacks), [&](const FallbackRead& r) {
            // The fields are C strings, so they are wrapped in string_view to compare their text;
            // == on the pointers would compare addresses. Both table and key must agree, as a key
            // such as width could occur in more than one table.
            return std::string_view(r.table) == k.table && std::string_view(r.key) == k.key;
        });
        // Stops before the iterator is dereferenced, and names the row that needs a new entry in
        // read_fallbacks.
        ASSERT_NE(read, std::end(read_fallbacks))
            << "[" << k.table << "] " << k.key << ": the fallback " << k.fallback << " is read by no case here";
        // This is where the study is parsed. The comparison is between texts, so the table must
        // write a number just as exact_number or to_string does.
        EXPECT_EQ(read->read(), k.fallback) << "[" << k.table << "] " << k.key;
    }
    for (const FallbackRead& r : read_fallbacks) {
        bool listed = false;
        for (const StudyKey& k : host::study_key_table())
            listed = listed ||
                     (std::string_view(r.table) == k.table && std::string_view(r.key) == k.key && is_value(k.fallback));
        // A row that exists but describes its fallback in words does not count, because the first
        // pass would have skipped it and the case would never run.
        EXPECT_TRUE(listed) << "[" << r.table << "] " << r.key << " has no value as its fallback";
    }
}

}  // namespace
}  // namespace dur::test
