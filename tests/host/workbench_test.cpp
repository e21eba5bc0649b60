// The workbench's rules, without a server: who may ask (the token, the
// host, the origin), which names of the workspace it may touch, how a study
// file comes apart into the page's fields and back without a bit lost, and
// that a study the page sends is read from the workspace only.
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <toml++/toml.h>

#include "platform/host_error.h"
#include "platform/results_folder.h"
#include "platform/run_program.h"
#include "scratch_dir.h"
#include "serve/access_rules.h"
#include "serve/study_check.h"
#include "serve/study_form.h"
#include "serve/workspace.h"

namespace dur::test {
namespace {

using host::Workspace;

// Each refused case is a near miss of the real token: one character changed, one missing, one too
// many, or nothing at all.
TEST(WorkbenchAccess, TheTokenMustBeGivenWhole)
{
    const std::string token = host::new_token();
    EXPECT_EQ(token.size(), 64u);
    // A second call must give another value, so a token that was the same on every call would fail
    // here.
    EXPECT_NE(token, host::new_token());
    struct Case {
        std::string given;
        bool admitted;
    };
    // The last character is swapped for one it surely isn't: a token ending in 0 now ends in 1,
    // and one with another ending now ends in 0. The length and the first 63 characters still
    // agree, so a comparison that stops early would admit it.
    std::string last_differs = token;
    last_differs.back() = last_differs.back() == '0' ? '1' : '0';
    const Case cases[] = {
        {token, true},
        {last_differs, false},
        {token.substr(0, 63), false},
        {token + "0", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::same_token(c.given, token), c.admitted) << c.given;
    // The two arguments are equal here and the answer must still be no, so plain equality is not
    // enough.
    EXPECT_FALSE(host::same_token("", "")) << "a server without a token admits nobody";
}

TEST(WorkbenchAccess, OnlyThisMachineByNameWithItsPort)
{
    struct Case {
        const char* header;
        bool host;
        bool origin;
    };
    // A page of another site whose name resolves to 127.0.0.1 (DNS
    // rebinding) sends its own name in Host and Origin.
    const Case cases[] = {
        {"127.0.0.1:8765", true, false},
        {"localhost:8765", true, false},
        {"http://127.0.0.1:8765", false, true},
        {"http://localhost:8765", false, true},
        {"127.0.0.1", false, false},
        {"localhost:8766", false, false},
        {"evil.example:8765", false, false},
        {"127.0.0.1.evil.example:8765", false, false},
        {"[::1]:8765", false, false},
        {"https://127.0.0.1:8765", false, false},
        {"http://evil.example:8765", false, false},
        {"http://127.0.0.1:8765.evil.example", false, false},
        {"null", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::allowed_host(c.header, 8765), c.host) << c.header;
        EXPECT_EQ(host::allowed_origin(c.header, 8765), c.origin) << c.header;
    }
}

TEST(WorkbenchWorkspace, NamesStayInside)
{
    const ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "ws/sub");
    std::filesystem::create_directories(dir.path() / "outside");
    // Both links lie within ws, so their names look alike as text; only following them shows that
    // out leaves the workspace and in does not.
    std::filesystem::create_directory_symlink(dir.path() / "outside", dir.path() / "ws/out");
    std::filesystem::create_directory_symlink(dir.path() / "ws/sub", dir.path() / "ws/in");
    const Workspace ws(dir.path() / "ws");
    struct Case {
        const char* name;
        bool inside;
    };
    // Only folders and links were created, so the accepted names belong to files that do not exist
    // yet: resolve has to work for a file about to be written. The name sub/.. comes back to the
    // workspace folder itself, which is not a name inside it.
    const Case cases[] = {
        {"a.toml", true},
        {"sub/a.toml", true},
        {"in/a.toml", true},   // a link that stays inside
        {"sub/./a.toml", true},
        {"../a.toml", false},
        {"sub/../../a.toml", false},
        {"sub/..", false},
        {"/etc/passwd", false},
        {"out/a.toml", false},  // a link that leads out
        {"out", false},
        {"", false},
        {"a\nb.toml", false},
    };
    for (const Case& c : cases) {
        if (c.inside) {
            EXPECT_NO_THROW(ws.resolve(c.name)) << c.name;
        } else {
            EXPECT_THROW(ws.resolve(c.name), host::InputError) << c.name;
        }
    }
}

// The last argument of write is the permission to replace an existing file; without it a second
// write to the same name has to throw.
TEST(WorkbenchWorkspace, AFileIsReplacedOnlyWhenAskedAndWhole)
{
    const ScratchDir dir;
    const Workspace ws(dir.path());
    ws.write("a.toml", "first\n", false);
    EXPECT_THROW(ws.write("a.toml", "second\n", false), host::InputError);
    // Reading after the refused write shows that it failed before touching the contents.
    EXPECT_EQ(ws.read("a.toml", 1000), "first\n");
    ws.write("a.toml", "second\n", true);
    EXPECT_EQ(ws.read("a.toml", 1000), "second\n");
    // The file holds 7 bytes and the bound is 3: read throws instead of returning the first part.
    EXPECT_THROW(ws.read("a.toml", 3), host::InputError) << "larger than the bound";
    EXPECT_THROW(ws.read("missing.toml", 1000), host::InputError);
    // Nothing but the file itself: no temporary file left beside it.
    EXPECT_EQ(dir.entry_count(), 1u);
}

// A results folder is replaced whole by the next run of its study: a
// study saved into it would be lost after "saved".
TEST(WorkbenchWorkspace, NothingIsSavedIntoAResultsFolder)
{
    const ScratchDir dir;
    const Workspace ws(dir.path());
    std::filesystem::create_directories(dir.path() / "a-results" / "plots");
    std::ofstream(dir.path() / "a-results" / host::results_marker) << "";
    for (const char* name : {"a-results/b.toml", "a-results/plots/b.toml", "a-results/new/b.toml"}) {
        SCOPED_TRACE(name);
        try {
            ws.write(name, "x = 1\n", true);
            ADD_FAILURE() << "written";
        } catch (const host::InputError& e) {
            EXPECT_NE(std::string(e.what()).find("\"a-results\" is a results folder"), std::string::npos) << e.what();
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a-results" / "b.toml"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "a-results" / "new"));
    ws.write("b-results.toml", "x = 1\n", false);  // a name like one, outside any
    ws.write("sub/b.toml", "x = 1\n", false);
}

// A name that is not UTF-8 (Latin-1's "é" as one byte) would reach the
// page with U+FFFD in place of its byte, and could not be named back: it
// is not listed; every other name is.
TEST(WorkbenchWorkspace, ListsOnlyNamesABrowserCanNameBack)
{
    const ScratchDir dir;
    std::ofstream(dir.path() / "caf\xe9.toml") << "x = 1\n";
    std::ofstream(dir.path() / "caf\xc3\xa9.toml") << "x = 1\n";
    std::ofstream(dir.path() / "plain.toml") << "x = 1\n";
    std::filesystem::create_directories(dir.path() / "r\xe9sults");
    std::ofstream(dir.path() / "r\xe9sults" / host::results_marker) << "";
    const Workspace ws(dir.path());
    EXPECT_EQ(ws.files({".toml"}), (std::vector<std::string>{"caf\xc3\xa9.toml", "plain.toml"}));
    EXPECT_TRUE(ws.results_folders().empty());
}

// A program that writes to standard error without end (an own model's
// line per call) costs what its last words take, and they are kept.
TEST(RunProgram, KeepsTheLastWordsOfStandardErrorOnly)
{
    const ScratchDir dir;
    const host::ProgramRun run = host::run_program(
        {"sh", "-c", "yes 'a line per call of a chatty model' | head -c 20000000 >&2; echo 'the last line' >&2; exit 3"},
        dir.path());
    ASSERT_TRUE(run.started);
    EXPECT_EQ(run.exit_status, 3);
    EXPECT_LE(run.errors.size(), host::max_kept_errors);
    EXPECT_GE(run.errors.size(), host::max_kept_errors / 2);
    EXPECT_TRUE(run.errors.ends_with("the last line\n")) << run.errors.substr(run.errors.size() - 100);
}

// Parses a form field back to the nearest double, independent of the locale, so two spellings of
// one number compare equal. Text that does not begin with a number leaves x at 0, which none of
// the callers expects, so their comparison fails. The fields are passed as JSON values and must be
// strings, or the conversion throws.
double read_back(const std::string& text)
{
    double x = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), x);
    return x;
}

TEST(WorkbenchForm, EveryNumberComesBackToTheBit)
{
    // The numbers are chosen to expose rounding. 50.000000000000007 is the next double above 50,
    // so printing it with 15 digits would give 50, and 0.33333333333333331 needs its 17 digits to
    // be the double nearest to 1/3.
    const std::string study = "export = \"Mirkast_ti\"\nsamples = 1000\nseed = 7\ntarget_beta = 1.3\n"
                              "time = { start = 0, end = 100, step = 0.1 }\nanalysis = [\"sampling\", \"form\"]\n"
                              "[inputs]\ncover = { dist = \"normal\", mean = 50.000000000000007, sd = 8 }\n"
                              "D0 = 2.03e-9\ncs = 0.33333333333333331\ncsat = 1e300\n"
                              "w = { dist = \"normal\", mean = 165, sd = \"six\" }\n"
                              "cth = { fit = \"x.csv\", column = \"cth\", dist = \"best\" }\n"
                              "[[correlation]]\ninputs = [\"cover\", \"cs\"]\nrank = 0.5\n"
                              "[propagation]\nlimit = \"cracking\"\nrate = \"decaying\"\n"
                              "[costs]\ncurrency = \"EUR\"\nrepair = 380.0\nhorizon = 100\n"
                              "[protection]\ncost = 18.0\n"
                              "[[evidence]]\nkind = \"cracked\"\nage = 40\n"
                              "[member]\nlength = 20.0\nfields = [\"cover\", \"cs\"]\ncorrelation = \"exponential\"\n";
    const nlohmann::json opened = host::study_form_json(study, "s.toml");
    const nlohmann::json& form = opened["form"];
    EXPECT_EQ(form["export"], "Mirkast_ti");
    EXPECT_EQ(form["samples"], "1000");
    EXPECT_EQ(form["analysis"], nlohmann::json::array({"sampling", "form"}));
    EXPECT_EQ(read_back(form["time"]["step"]), 0.1);
    // Keyed by symbol, so the checks below do not depend on the order in which the form lists the
    // inputs.
    std::map<std::string, nlohmann::json> inputs;
    for (const nlohmann::json& input : form["inputs"])
        inputs[input["symbol"]] = input;
    EXPECT_EQ(inputs["cover"]["dist"], "normal");
    EXPECT_EQ(read_back(inputs["cover"]["parameters"]["mean"]), 50.000000000000007);
    EXPECT_EQ(read_back(inputs["D0"]["value"]), 2.03e-9);
    EXPECT_EQ(read_back(inputs["cs"]["value"]), 1.0 / 3.0);
    EXPECT_EQ(read_back(inputs["csat"]["value"]), 1e300);
    EXPECT_EQ(inputs["cth"]["fit"], nlohmann::json::parse(R"({"file": "x.csv", "column": "cth", "dist": "best"})"));
    // Neither a kind and numbers nor a fit: it keeps its own text, for the
    // reader to judge.
    EXPECT_NE(inputs["w"].value("raw", "").find("sd = 'six'"), std::string::npos) << inputs["w"].dump();
    // The pair of inputs is split into first and second, and the key that carried the number,
    // rank, becomes the kind.
    EXPECT_EQ(form["correlations"], nlohmann::json::parse(
                                        R"([{"first": "cover", "second": "cs", "kind": "rank", "value": "0.5"}])"));
    EXPECT_EQ(form["propagation"], nlohmann::json::parse(R"({"limit": "cracking", "rate": "decaying"})"));
    EXPECT_EQ(form["evidence"], nlohmann::json::parse(R"([{"kind": "cracked", "values": {"age": "40"}}])"));
    // The member's values are kept as TOML text, so strings carry their quotes and 20.0 keeps its
    // decimal, unlike the currency below, which comes without quotes.
    EXPECT_EQ(form["member"], nlohmann::json::parse(
                                  R"({"length": "20.0", "fields": "['cover', 'cs']", "correlation": "'exponential'"})"));
    EXPECT_EQ(form["costs"]["currency"], "EUR");
    EXPECT_EQ(read_back(form["costs"]["repair"]), 380.0);
    // The tables without fields stay as TOML, and nothing of the form is
    // in them twice.
    const std::string more = opened["more"];
    EXPECT_NE(more.find("[protection]"), std::string::npos) << more;
    // The word occurs in the study both as a table and as a key of [member], so its absence shows
    // that neither was left behind.
    EXPECT_EQ(more.find("correlation"), std::string::npos) << more;
    EXPECT_EQ(more.find("[costs]"), std::string::npos) << more;
    EXPECT_EQ(more.find("export"), std::string::npos) << more;
    EXPECT_EQ(more.find("[inputs]"), std::string::npos) << more;
    // A study that is not valid TOML throws; there is no partly filled form.
    EXPECT_THROW(host::study_form_json("samples = = 3", "s.toml"), host::InputError);
}

// The tables without fields come back as TOML that reads back to the same
// tables and the same bits: small floats in arrays (where the TOML
// library's own formatter reached undefined behaviour), nested tables,
// arrays of tables, keys that must be quoted.
TEST(WorkbenchForm, TheTablesWithoutFieldsReadBackToTheBit)
{
    const std::string study = "export = \"Mirkast_ti\"\n[extra]\nvalues = [0.001, 2.5e-300, 0.1]\n"
                              "\"a key\" = 0.30000000000000004\n[extra.inner]\nx = { y = 1e-5 }\n"
                              "[[extra.rows]]\na = 0.007\n[[extra.rows]]\na = -0.0001\n";
    const std::string more = host::study_form_json(study, "s.toml")["more"];
    const toml::table back = toml::parse(more);
    const toml::table original = toml::parse(study);
    EXPECT_EQ(*back["extra"]["values"][0].value<double>(), 0.001) << more;
    EXPECT_EQ(*back["extra"]["values"][1].value<double>(), 2.5e-300);
    EXPECT_EQ(*back["extra"]["a key"].value<double>(), 0.30000000000000004);
    EXPECT_EQ(*back["extra"]["inner"]["x"]["y"].value<double>(), 1e-5);
    EXPECT_EQ(*back["extra"]["rows"][1]["a"].value<double>(), -0.0001);
    EXPECT_TRUE(*back["extra"].as_table() == *original["extra"].as_table()) << more;
}

TEST(WorkbenchCheck, TheReadersMessageWithItsLineAndTheWorkspaceOnly)
{
    const ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "ws");
    const Workspace ws(dir.path() / "ws");
    // The same survey is put outside and inside the workspace, so the case that reaches outside is
    // refused for where the file lies and not because it is missing.
    for (const char* file : {"covers.csv", "ws/covers.csv"})
        std::ofstream(dir.path() / file) << "cover\n0.035\n0.04\n0.047\n0.038\n0.041\n0.044\n";
    const std::string head = "export = \"dorvela_ti\"\nsamples = 1000\n[inputs]\n";
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        // 0 means that the line is not checked.
        int line;
        const char* says;
    };
    const Case cases[] = {
        {"a good study", head + "cover = { dist = \"normal\", mean = 0.04, sd = 0.008 }\n", true, 0, ""},
        {"a bad sd", head + "cover = { dist = \"normal\", mean = 0.04, sd = -1 }\n", false, 4, "sd"},
        {"a survey of the workspace", head + "cover = { fit = \"covers.csv\", column = \"cover\", dist = \"normal\" }\n",
         true, 0, ""},
        {"a survey from outside", head + "cover = { fit = \"../covers.csv\", column = \"cover\", dist = \"normal\" }\n",
         false, 4, "outside the workspace"},
        {"an own model from outside", "samples = 100\n[model]\nlibrary = \"/usr/lib/m.so\"\nexport = \"m\"\n"
                                      "inputs = [\"x\"]\nresult = \"time\"\n[inputs]\nx = 1\n",
         false, 0, "outside the workspace"},
    };
    for (const Case& c : cases) {
        const nlohmann::json answer = host::study_check_json(c.text, "study.toml", ws);
        EXPECT_EQ(answer["ok"], c.ok) << c.what << ": " << answer.dump();
        if (c.ok)
            continue;
        const std::string message = answer["message"];
        EXPECT_TRUE(message.starts_with("study.toml")) << message;
        // The scratch folder's absolute path must not reach the page; the message names the study
        // as the caller did.
        EXPECT_EQ(message.find(dir.path().string()), std::string::npos) << "the workspace's folder is left out";
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
        if (c.line > 0) {
            EXPECT_EQ(answer["line"], c.line) << message;
        }
    }
}

TEST(WorkbenchCheck, ARandomInputsQuantilesAndDensity)
{
    const ScratchDir dir;
    const Workspace ws(dir.path());
    const nlohmann::json answer = host::study_check_json(
        "export = \"dorvela_ti\"\nsamples = 1000\n[inputs]\ncover = { dist = \"normal\", mean = 0.04, sd = 0.008 }\n",
        "study.toml", ws);
    // These two stop the test on failure, since indexing a missing first input below would be
    // undefined.
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    ASSERT_EQ(answer["inputs"].size(), 1u);
    const nlohmann::json& input = answer["inputs"][0];
    // The normal's 5 % quantile: mean - 1.6448536269514722 sd (z_0.95,
    // Abramowitz and Stegun, table 26.5).
    EXPECT_NEAR(input["q05"].get<double>(), 0.04 - 1.6448536269514722 * 0.008, 1e-12);
    EXPECT_NEAR(input["q50"].get<double>(), 0.04, 1e-15);
    EXPECT_NEAR(input["q95"].get<double>(), 0.04 + 1.6448536269514722 * 0.008, 1e-12);
    // With 61 points, index 30 has 30 on either side, so the mean can fall exactly on a point.
    // Each point is a pair whose second element is the density, here about 49.87 at the mode for
    // sd = 0.008.
    ASSERT_EQ(input["density"].size(), 61u);
    // Its middle point is the mode: 1 / (sd sqrt(2 pi)).
    EXPECT_NEAR(input["density"][30][1].get<double>(), 1.0 / (0.008 * std::sqrt(2.0 * M_PI)), 1e-9);
}

}  // namespace
}  // namespace dur::test
