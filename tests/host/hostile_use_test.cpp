// durhost under careless and hostile use: results folders that hold exactly
// one run, output paths that are not plain files, interrupts, full disks,
// damaged plug-ins, studies that cannot run. Every case runs durhost as a
// user would, from an argument vector (names with quotes and tabs reach it
// as they are).
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "host_test_support.h"
#include "platform/csv_fields.h"
#include "scratch_dir.h"

namespace dur::test {
namespace {

namespace fs = std::filesystem;

const std::string small_study = "export = \"Mirkast_ti\"\nsamples = 2000\nseed = 4\n"
                                "time = { start = 0, end = 100, step = 10 }\n"
                                "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names in `dir` that a run left beside its results: staging folders and
// temporary files.
std::vector<std::string> leftovers(const fs::path& dir)
{
    std::vector<std::string> found;
    // Looks at the direct entries of `dir` only, so a results folder needs a call of its own. The
    // marker .durhost-results has the same prefix but belongs to a finished run, and is left out.
    // `dir` must exist, as the iterator throws otherwise.
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
        if (contains(e.path().filename().string(), ".durhost-") && e.path().filename() != ".durhost-results")
            found.push_back(e.path().filename().string());
    return found;
}

// A complete SVG, as gnuplot closes it.
bool svg_complete(const fs::path& file)
{
    const std::string text = read_file(file);
    // The closing tag shows that the plot was written to its end, and the size excludes a file
    // that holds little more than the tags.
    return text.find("</svg>") != std::string::npos && text.size() > 100;
}

TEST(ResultsFolder, NamesWithQuotesSpacesAndTabsGetTheirPlots)
{
    ScratchDir scratch;
    write_text("s.toml", small_study);
    // Each name would fall apart differently in a shell: an unmatched quote, a tab with a command
    // after a semicolon, a command substitution. The last two would create the file "pwned" if a
    // shell ever parsed them.
    for (const std::string name : {"it's here", "a\tb; touch pwned", "$(touch pwned)"}) {
        SCOPED_TRACE(name);
        const RunResult r = run_durhost({"study", "s.toml", "-o", name, "--quiet"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        for (const char* plot : {"beta.svg", "histogram.svg", "sensitivity.svg"})
            EXPECT_TRUE(svg_complete(fs::path(name) / plot)) << plot;
        EXPECT_FALSE(fs::exists("pwned"));
        // summary.json is JSON whatever the path holds.
        const auto summary = nlohmann::json::parse(read_file(fs::path(name) / "summary.json"));
        // Reaching this line already shows that the path was escaped, since parse throws on a raw
        // tab inside a JSON string.
        EXPECT_EQ(summary["study"]["export"], "Mirkast_ti");
    }
    EXPECT_TRUE(leftovers(".").empty());
}

// Every label a study can carry into a plot script reaches gnuplot as
// inert text: a currency, an alternative's name (given, or its file's
// stem), a network file's name. gnuplot runs backquoted commands inside
// double quotes; none of these may run, and every plot is still drawn.
TEST(ResultsFolder, NoLabelOfAStudyRunsACommandInGnuplot)
{
    ScratchDir scratch;
    // Each label carries a touch with its own suffix (-currency, -stem, -name, -network), so the
    // file that appears tells which label was run as a command.
    const std::string costed = small_study + "[costs]\ncurrency = \"EUR`touch pwned-currency`\"\ninitial = 10\n"
                                            "repair = 100\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 100\n";
    write_text("a.toml", costed);
    write_text("b`touch pwned-stem`.toml", costed);
    write_text("elements.csv", "id,x,y,age,service_life\ne,1,2,10,50\nf,3,4,20,50\n");
    write_text("plain.toml", small_study);
    write_text("n`touch pwned-network`'.toml",
               "study = \"plain.toml\"\nelements = \"elements.csv\"\nyear = 2026\nhorizon = 40\n");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<std::string> plots;
    };
    const std::vector<Case> cases = {
        {"currency", {"study", "a.toml", "-o", "r1", "--quiet"}, {"r1/cost.svg", "r1/cost_total.svg"}},
        {"alternative names and stems",
         {"alternatives", "a.toml", "b`touch pwned-stem`.toml", "--names", "x`touch pwned-name`'", "y\"\\", "-o", "r2",
          "--quiet"},
         {"r2/alternatives_cumulative.svg", "r2/alternatives_pv.svg", "r2/alternatives_first_repair.svg"}},
        {"stems", {"alternatives", "a.toml", "b`touch pwned-stem`.toml", "-o", "r3", "--quiet"},
         {"r3/alternatives_cumulative.svg"}},
        {"network", {"network", "n`touch pwned-network`'.toml", "-o", "r4", "--quiet"}, {"r4/count_by_year.svg", "r4/crossing_map.svg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RunResult r = run_durhost(c.arguments);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        for (const std::string& plot : c.plots)
            EXPECT_TRUE(svg_complete(plot)) << plot;
        // gnuplot runs in the results folder: nothing new may stand anywhere.
        for (const fs::directory_entry& e : fs::recursive_directory_iterator("."))
            EXPECT_FALSE(e.path().filename().string().starts_with("pwned")) << e.path();
    }
}

// A name or a path that a spreadsheet would run as a formula stands in
// alternatives.csv as text.
TEST(ResultsFolder, NoNameBecomesAFormulaInACsv)
{
    ScratchDir scratch;
    const std::string costed = small_study + "[costs]\ninitial = 10\nrepair = 100\nrepair_interval = 10\n"
                                             "discount_rate = 0.03\nhorizon = 100\n";
    write_text("a.toml", costed);
    write_text("+b.toml", costed);
    // The names begin with = and @, and the second path holds a file whose name begins with +.
    // Passing it as ./+b.toml makes the path itself begin with a dot.
    const RunResult r = run_durhost(
        {"alternatives", "a.toml", "./+b.toml", "--names", "=HYPERLINK(\"x\")", "@SUM(1)", "-o", "alt", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::istringstream csv(read_file("alt/alternatives.csv"));
    std::string line;
    std::getline(csv, line);  // the header
    // The empty field is tested first because front() of an empty string is undefined. A minus
    // sign counts as a formula start as well, so a negative number in this table would fail here;
    // the costs in this study are positive.
    while (std::getline(csv, line))
        for (const std::string& field : host::csv_fields(line))
            EXPECT_TRUE(field.empty() || std::string_view("=+-@").find(field.front()) == std::string_view::npos)
                << line;
    // The name =HYPERLINK("x") gains a leading apostrophe, which makes it text to a spreadsheet,
    // and its quotes are doubled as CSV requires. This also shows that the name was kept and not
    // dropped to pass the loop above.
    EXPECT_TRUE(contains(read_file("alt/alternatives.csv"), "'=HYPERLINK(\"\"x\"\")"));
}

// A results folder or an output file named as long as the file system
// allows (255 bytes): the staging name does not grow with the target's.
TEST(ResultsFolder, NamesAsLongAsTheFileSystemAllowsWork)
{
    ScratchDir scratch;
    write_text("s.toml", small_study);
    write_text("in.csv", "cover\n40\n");
    // 250 bytes for the folder and 254 with ".csv" are both within the limit of 255. Appending
    // even ".durhost-" to the folder's name would give 259 bytes and the file system would refuse
    // it.
    const std::string name(250, 'r');
    const RunResult study = run_durhost({"study", "s.toml", "-o", name});
    ASSERT_EQ(study.exit_code, 0) << study.output;
    EXPECT_TRUE(fs::exists(fs::path(name) / "curve.csv"));
    const RunResult batch = run_durhost({"batch", "Mirkast_ti", "in.csv", "-o", name + ".csv"});
    ASSERT_EQ(batch.exit_code, 0) << batch.output;
    EXPECT_TRUE(fs::exists(name + ".csv"));
    EXPECT_TRUE(leftovers(".").empty());
}

TEST(ResultsFolder, AStudyPathWithControlCharactersStillGivesValidJson)
{
    ScratchDir scratch;
    // A tab and the byte 0x01 are allowed in a file name, but JSON forbids both as raw characters
    // in a string. The summary has to escape them, and parsing it must give back the same name.
    const std::string name = "tab\there\x01.toml";
    write_text(name, small_study);
    const RunResult r = run_durhost({"study", name, "-o", "out", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    EXPECT_EQ(summary["study"]["file"], name);
}

// The report quotes the study's path: as text, never as markup.
TEST(ResultsFolder, AStudyPathWithMarkupIsTextInTheReport)
{
    ScratchDir scratch;
    // The name has each of the characters <, >, & and the double quote. It has no slash, which
    // would split it into folders, so the tag is left without a closing one.
    const std::string name = "<img src=x onerror=alert(1)>&\"x\".toml";
    write_text(name, small_study);
    const RunResult r = run_durhost({"study", name, "-o", "out", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const std::string report = read_file("out/report.html");
    // This search covers the whole report, so it holds only as long as the report has no img
    // element of its own. A plot embedded that way would fail here although the path is escaped.
    EXPECT_EQ(report.find("<img"), std::string::npos);
    EXPECT_NE(report.find("&lt;img src=x onerror=alert(1)&gt;&amp;&quot;x&quot;.toml"), std::string::npos);
    EXPECT_TRUE(fs::exists("out/results.xlsx"));
}

TEST(ResultsFolder, ARerunReplacesTheWholeEarlierRun)
{
    ScratchDir scratch;
    write_text("s.toml", small_study);
    // The first run writes samples.csv and the second does not. Were the new files only copied
    // over the old ones, the samples of the first run would stay beside results they do not belong
    // to.
    ASSERT_EQ(run_durhost({"study", "s.toml", "-o", "out", "--keep-samples", "--quiet"}).exit_code, 0);
    ASSERT_TRUE(fs::exists("out/samples.csv"));
    ASSERT_EQ(run_durhost({"study", "s.toml", "-o", "out", "--quiet"}).exit_code, 0);
    EXPECT_FALSE(fs::exists("out/samples.csv"));  // not the last run's
    EXPECT_TRUE(fs::exists("out/summary.json"));
    EXPECT_TRUE(leftovers(".").empty());
}

// One output path that a study must refuse. `prepare` sets the scene in the scratch folder after
// s.toml is written; it is a plain function pointer, so the lambdas given for it cannot capture
// anything.
struct Refused {
    const char* name;
    void (*prepare)();
    const char* output;
    const char* expected;
};

const Refused refused_targets[] = {
    {"a folder of someone else's files", [] { fs::create_directory("mine"); write_text("mine/notes.txt", "keep"); },
     "mine", "holds files that durhost did not write"},
    {"a file", [] { write_text("mine", "keep"); }, "mine", "is not a folder"},
    {"the study's own folder", [] {}, ".", "holds files that durhost did not write"},
    {"an earlier run's folder that holds the study",
     [] {
         // The marker makes the folder pass for an earlier run of durhost, which a rerun may
         // replace. What must stop it here is the study inside, which would be deleted along with
         // the old results.
         fs::create_directory("mine");
         write_text("mine/.durhost-results", "");
         write_text("mine/s.toml", small_study);
     },
     "mine", "an input of this run"},
};

TEST(ResultsFolder, RefusesWhatItDidNotWriteAndLeavesItAsItWas)
{
    for (const Refused& c : refused_targets) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_text("s.toml", small_study);
        c.prepare();
        // Only the last case puts the study inside the target folder, and it has to be run from
        // there for the folder to hold an input of the run.
        const std::string study = fs::exists("mine/s.toml") ? "mine/s.toml" : "s.toml";
        const auto before = fs::exists("mine") && fs::is_directory("mine") ? read_file("mine/notes.txt") : "";
        const RunResult r = run_durhost({"study", study, "-o", c.output});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(contains(r.output, c.expected)) << r.output;
        EXPECT_EQ(fs::exists("mine") && fs::is_directory("mine") ? read_file("mine/notes.txt") : "", before);
        EXPECT_EQ(read_file(study), small_study);
        EXPECT_TRUE(leftovers(".").empty());
        // The test for a folder comes first because leftovers() throws on a path that is missing
        // or is a plain file.
        EXPECT_TRUE(!fs::is_directory("mine") || leftovers("mine").empty());
    }
}

// A study long enough to be caught in the middle: a depth at 200 times.
const std::string slow_study = "export = \"dorvelb_xc\"\nsamples = 400000\nseed = 9\n"
                               "time = { start = 0, end = 199, step = 1 }\n"
                               "[inputs]\ncover = { dist = \"normal\", mean = 0.03, sd = 0.006 }\n";

TEST(ResultsFolder, AnInterruptedRunLeavesTheEarlierRunAndNoTrace)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir scratch;
        write_text("s.toml", small_study);
        // The quick study fills "out" first, so that the interrupted run has earlier results to
        // lose.
        ASSERT_EQ(run_durhost({"study", "s.toml", "-o", "out", "--quiet"}).exit_code, 0);
        const std::string earlier = read_file("out/summary.json");
        write_text("slow.toml", slow_study);
        const Spawned run = spawn_durhost({"study", "slow.toml", "-o", "out", "--threads", "2"});
        // Wait until it is at work beside the folder.
        for (int i = 0; i < 500 && leftovers(".").empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(run.pid, signal);
        const RunResult r = wait_durhost(run);
        // 130 for SIGINT and 143 for SIGTERM. wait_durhost gives the same number for a child
        // killed by the signal, so the word "interrupted" in the output is what shows that durhost
        // handled it and ended by its own exit.
        EXPECT_EQ(r.exit_code, 128 + signal) << r.output;
        EXPECT_TRUE(contains(r.output, "interrupted")) << r.output;
        EXPECT_EQ(read_file("out/summary.json"), earlier);
        EXPECT_TRUE(leftovers(".").empty());
    }
}

TEST(ResultsFolder, TwoConcurrentRunsLeaveOneWholeRun)
{
    ScratchDir scratch;
    // The studies differ only in their seed, which summary.json repeats; that tells afterwards
    // which run's results are in the folder.
    for (const char* seed : {"1", "2"})
        write_text(std::string("s") + seed + ".toml",
                   "export = \"dorvela_xc\"\nsamples = 20000\nseed = " + std::string(seed) +
                       "\ntime = { start = 0, end = 100, step = 2 }\n"
                       "[inputs]\ncover = { dist = \"normal\", mean = 0.03, sd = 0.006 }\n");
    // Both are started before either is waited for, so that they overlap. Only the first keeps its
    // samples: samples.csv beside seed 2, or missing beside seed 1, would mean a folder mixed from
    // two runs.
    const Spawned one = spawn_durhost({"study", "s1.toml", "-o", "out", "--keep-samples", "--threads", "1"});
    const Spawned two = spawn_durhost({"study", "s2.toml", "-o", "out", "--threads", "1"});
    const RunResult r1 = wait_durhost(one), r2 = wait_durhost(two);
    // Losing the race is no error: both runs must succeed, and the results that are replaced were
    // complete as well.
    EXPECT_EQ(r1.exit_code, 0) << r1.output;
    EXPECT_EQ(r2.exit_code, 0) << r2.output;
    // Whichever finished last: its summary, its curve, and samples.csv only
    // if it was the run that keeps them.
    const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
    const int seed = summary["study"]["seed"];
    ASSERT_TRUE(seed == 1 || seed == 2);
    EXPECT_EQ(fs::exists("out/samples.csv"), seed == 1);
    std::ifstream curve("out/curve.csv");
    std::string header, first;
    std::getline(curve, header);
    std::getline(curve, first);
    EXPECT_EQ(header, "t_years,Pf,beta,Pf_low,Pf_high");
    // The first row of curve.csv and the first point of the summary must both be at t = 0, the
    // start of the studies' time grid.
    const auto& point = summary["curve"][0];
    EXPECT_EQ(first.substr(0, first.find(',')), "0");
    EXPECT_EQ(point["t_years"], 0);
    EXPECT_TRUE(leftovers(".").empty());
}

// A disk that fills up in the middle of writing the results: exit 1 with
// the reason, and nothing left on it. Needs a small file system of its own
// (a tmpfs, mounted as root, as CI runs).
TEST(ResultsFolder, AFullDiskFailsTheRunAndLeavesNothing)
{
    ScratchDir scratch;
    fs::create_directory("small");
    // 120 kB is enough to begin writing but not for all the results with their samples. Mounting
    // needs privileges that an ordinary user lacks, and the test is then skipped, not failed.
    if (mount("tmpfs", "small", "tmpfs", 0, "size=120k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here (not root)";
    write_text("s.toml", small_study);
    const RunResult r = run_durhost({"study", "s.toml", "-o", "small/out", "--keep-samples"});
    // What is left has to be looked at before umount, after which "small" shows the empty folder
    // beneath the mount. The checks wait until after it, with no ASSERT between, so that no early
    // return leaves the file system mounted.
    const std::vector<std::string> left = leftovers("small");
    const bool out_exists = fs::exists("small/out");
    umount("small");
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_TRUE(contains(r.output, "No space left on device")) << r.output;
    EXPECT_FALSE(out_exists);
    EXPECT_TRUE(left.empty());
}

// A gnuplot that fails, and one that leaves an SVG cut short as a full disk
// would: the run fails with the reason and puts nothing in place.
TEST(ResultsFolder, PlotsThatFailOrAreCutShortFailTheRun)
{
    // A shell script that stands in for gnuplot, and the text that durhost must then report.
    struct FakeGnuplot {
        const char* script;
        const char* expected;
    };
    // The first script fails with a message on standard error, which must reach the user. The
    // second exits with 0 and leaves an SVG without its closing tags (for beta.gp it writes
    // beta.svg.partial), so only a look at the file itself can tell that it is incomplete.
    const FakeGnuplot fakes[] = {
        {"#!/bin/sh\necho 'gnuplot: no font here' >&2\nexit 1\n", "no font here"},
        {"#!/bin/sh\nfor f in \"$@\"; do printf '<svg><g>' > \"${f%.gp}.svg.partial\"; done\n", "incomplete"},
    };
    for (const FakeGnuplot& fake : fakes) {
        ScratchDir scratch;
        fs::create_directory("bin");
        write_text("bin/gnuplot", fake.script);
        // The script needs its execute permission, or the search of PATH would pass over it.
        fs::permissions("bin/gnuplot", fs::perms::owner_all);
        write_text("s.toml", small_study);
        // The scratch bin stands first, so its gnuplot is found before an installed one; the
        // system folders stay on the path for the other programs. spawn_durhost replaces the
        // inherited PATH with this entry.
        const std::string path = "PATH=" + (scratch.path() / "bin").string() + ":/usr/bin:/bin";
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"}, "", {path});
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_TRUE(contains(r.output, fake.expected)) << r.output;
        EXPECT_FALSE(fs::exists("out"));
        EXPECT_TRUE(leftovers(".").empty());
    }
}

// A study that is well formed but has no result to give. `arguments` are added after the usual
// ones, and `expected` is a part of the message.
struct UnrunnableStudy {
    const char* name;
    std::string text;
    std::vector<std::string> arguments;
    int exit_code;
    const char* expected;
};

// Four billion samples are 32 GB for a single double each, and this study draws four random
// inputs. The message must say how many samples would fit, which requires refusing before the
// memory is claimed.
const UnrunnableStudy unrunnable_studies[] = {
    {"every call NaN",
     "export = \"Mirkast_xCl\"\nsamples = 100\n[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }\n"
     "cs = 1e300\nD0 = 1e300\nm = 0\n",
     {}, 2, "every call returned NaN, so Pf is undefined"},
    {"more memory than the machine has",
     "export = \"dorvelb_ti\"\nsamples = 4000000000\n[inputs]\n"
     "cover = { dist = \"normal\", mean = 0.03, sd = 0.006 }\nw = { dist = \"normal\", mean = 175, sd = 5 }\n"
     "c = { dist = \"normal\", mean = 350, sd = 10 }\nRH = { dist = \"normal\", mean = 65, sd = 5 }\n",
     {}, 2, "samples would fit"},
};

TEST(Study, StudiesThatCannotRunAreInputErrorsAndLeaveNothing)
{
    for (const UnrunnableStudy& c : unrunnable_studies) {
        SCOPED_TRACE(c.name);
        ScratchDir scratch;
        write_text("s.toml", c.text);
        std::vector<std::string> arguments = {"study", "s.toml", "-o", "out"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const RunResult r = run_durhost(arguments);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
        EXPECT_TRUE(contains(r.output, c.expected)) << r.output;
        EXPECT_TRUE(contains(r.output, "s.toml")) << r.output;
        EXPECT_FALSE(fs::exists("out"));
        // s.toml is the one entry allowed in the scratch folder, which also rules out a staging
        // folder or a temporary file under any name.
        EXPECT_EQ(scratch.entry_count(), 1u);
    }
}

TEST(Study, NaNResultsNameTheInputsThatCauseThem)
{
    ScratchDir scratch;
    // A surface content and a diffusivity so large that the depth
    // overflows, times a result factor of 0: infinity times zero.
    write_text("s.toml", "export = \"Mirkast_xCl\"\nsamples = 100\n[inputs]\n"
                         "cover = { dist = \"normal\", mean = 50, sd = 8 }\ncs = 1e300\nD0 = 1e300\nm = 0\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_TRUE(contains(r.output, "the calls give a number once these inputs are changed: cs (line 5), "
                                   "D0 (line 6), m (line 7)"))
        << r.output;
}

// A distribution mostly where no value may lie is refused (a row of the
// bad studies); one whose tail lies there is told, on the console, in
// summary.json and in the report, with its line.
TEST(Study, ATailWhereNoValueMayLieIsSaid)
{
    ScratchDir scratch;
    struct Case {
        const char* name;
        std::string study;
        std::string says;
    };
    const std::string base = small_study + "rate = 2\n";
    // The normal quantile at 0.1 % is 3.09 sd below the mean: for the bar 16 - 3.09 * 6 = -2.54, a
    // diameter below 0. The protection life has 0 at 2.5 sd below its mean, which leaves about 0.6
    // % of it there, above the limit of 0.1 %.
    const Case cases[] = {
        {"a bar", base + "bar = { dist = \"normal\", mean = 16, sd = 6 }\n[propagation]\nlimit = \"cracking\"\n"
                         "rate = \"constant\"\n",
         "s.toml:8: bar: more than 0.1 % of its distribution lies where the bar diameter may not (its 0.1 % quantile "
         "is -2.5"},
        {"a protection life", small_study + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\n"
                                            "horizon = 100\n[protection]\nlife = { dist = \"normal\", mean = 20, sd = 8 }\ncost = 5\n",
         "s.toml:13: protection life: more than 0.1 % of its distribution lies at or below 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_text("s.toml", c.study);
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        ASSERT_EQ(r.exit_code, 0) << r.output;
        EXPECT_TRUE(contains(r.output, "warning: " + c.says)) << r.output;
        const auto summary = nlohmann::json::parse(read_file("out/summary.json"));
        // Exactly one warning: the other inputs of the study must not raise one.
        ASSERT_EQ(summary["study"]["warnings"].size(), 1u);
        EXPECT_TRUE(contains(summary["study"]["warnings"][0], c.says));
        // The first 40 characters hold the line, the input's name and the start of the sentence,
        // enough to recognise the warning in the report.
        EXPECT_TRUE(contains(read_file("out/report.html"), c.says.substr(0, 40)));
        // The cases share a scratch folder; without this the second case would find the report and
        // summary of the first if its own were not written.
        fs::remove_all("out");
    }
    // Without such a tail, nothing is said and summary.json has no warnings.
    write_text("s.toml", small_study);
    ASSERT_EQ(run_durhost({"study", "s.toml", "-o", "out", "--quiet"}).exit_code, 0);
    // The key is absent altogether, not present with an empty list.
    EXPECT_FALSE(nlohmann::json::parse(read_file("out/summary.json"))["study"].contains("warnings"));
}

TEST(Study, TooManyThreadsAreCutBackWithANote)
{
    ScratchDir scratch;
    write_text("s.toml", small_study);
    // The run succeeds with fewer threads, and the note is printed in spite of --quiet, since the
    // user did not get what was asked for.
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--threads", "100000", "--quiet"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(contains(r.output, "is more than this machine can run")) << r.output;
}

TEST(Study, WithoutRandomInputsThePlotsThatMeanSomethingAreDrawn)
{
    ScratchDir scratch;
    // With no [inputs] table each input keeps its default, so there is nothing whose influence a
    // sensitivity plot could show.
    write_text("s.toml", "export = \"Mirkast_ti\"\nsamples = 10\n");
    const RunResult r = run_durhost({"study", "s.toml", "-o", "out", "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(svg_complete("out/beta.svg"));
    EXPECT_TRUE(svg_complete("out/histogram.svg"));
    EXPECT_FALSE(fs::exists("out/sensitivity.svg"));
    // Pf = 0 at t = 0: the band's lower end is 0, not a rounding above it.
    std::ifstream curve("out/curve.csv");
    std::string line;
    std::getline(curve, line);
    std::getline(curve, line);
    std::vector<std::string> fields;
    std::stringstream cells(line);
    for (std::string cell; std::getline(cells, cell, ',');)
        fields.push_back(cell);
    // The size is checked with ASSERT because the fields are read by index below. Their order is
    // that of the header: t_years, Pf, beta, Pf_low, Pf_high.
    ASSERT_EQ(fields.size(), 5u) << line;
    EXPECT_EQ(fields[1], "0");    // Pf
    EXPECT_EQ(fields[3], "0");    // Pf_low
    // No failure among 10 samples does not prove that none can occur, so the upper end of the band
    // stays above 0.
    EXPECT_NE(fields[4], "0");    // Pf_high
}

// batch -o replaces files, and only files it may write.
TEST(BatchOutput, RefusesWhatIsNotAFileItMayWrite)
{
    ScratchDir scratch;
    write_text("in.csv", "cover\n0.03\n");
    fs::create_directory("folder");
    // A FIFO without a reader blocks whoever opens it for writing, so durhost has to find out what
    // the path is before opening it, or the run would hang.
    ASSERT_EQ(mkfifo("fifo", 0644), 0);
    write_text("readonly.csv", "keep\n");
    // Replacing a file by a rename needs permission on its folder only, and root may write
    // whatever the mode says. The refusal therefore has to come from the permissions of the file
    // itself.
    fs::permissions("readonly.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    struct Case {
        const char* output;
        const char* expected;
    };
    for (const Case& c : {Case{"/dev/null", "is a device"}, Case{"folder", "is a folder"}, Case{"fifo", "is a FIFO"},
                          Case{"readonly.csv", "permissions do not allow writing"}}) {
        SCOPED_TRACE(c.output);
        const RunResult r = run_durhost({"batch", "dorvela_ti", "in.csv", "-o", c.output});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(contains(r.output, c.expected)) << r.output;
    }
    struct stat st {};
    // /dev/null must still be a character device: a run as root that renamed its output onto it
    // would have put a plain file there for the whole machine.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(read_file("readonly.csv"), "keep\n");
    EXPECT_TRUE(leftovers(".").empty());
}

TEST(BatchOutput, FollowsASymlinkAndMayReplaceItsOwnInput)
{
    ScratchDir scratch;
    write_text("in.csv", "cover\n0.03\n");
    write_text("real.csv", "old\n");
    fs::create_symlink("real.csv", "link.csv");
    // The result has to go to the file that the link points to. A rename onto link.csv would turn
    // the link into a plain file and leave "old" in real.csv.
    RunResult r = run_durhost({"batch", "dorvela_ti", "in.csv", "-o", "link.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(fs::is_symlink("link.csv"));
    EXPECT_EQ(read_file("real.csv").substr(0, 13), "cover,result\n");
    // Input and output are the same file here, so the rows must have been read before the output
    // takes their place; the row beginning "0.03,7" shows that the input was not emptied first.
    r = run_durhost({"batch", "dorvela_ti", "in.csv", "-o", "in.csv"});
    ASSERT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(read_file("in.csv").substr(0, 19), "cover,result\n0.03,7");
    EXPECT_TRUE(leftovers(".").empty());
}

TEST(WriteErrors, AFullDeviceOnStandardOutputIsAFailure)
{
    ScratchDir scratch;
    std::string rows = "cover\n";
    // 5000 rows make an output of well over one 4096-byte buffer, so a write fails while the batch
    // is still going. The outputs of eval and list are short and may stay in a buffer until the
    // end, where only a checked flush finds the error.
    for (int i = 0; i < 5000; ++i)
        rows += "0.03\n";
    write_text("in.csv", rows);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"batch", "dorvela_ti", "in.csv"}, std::vector<std::string>{"eval", "Mirkast_xCl"},
          std::vector<std::string>{"list"}}) {
        SCOPED_TRACE(arguments[0]);
        // /dev/full fails each write with ENOSPC. Standard output goes there, so r.output holds
        // standard error alone, and that is where the reason must be.
        const RunResult r = run_durhost(arguments, "/dev/full");
        EXPECT_EQ(r.exit_code, 1) << r.output;
        EXPECT_TRUE(contains(r.output, "No space left on device")) << r.output;
    }
}

// `csv` is the text of in.csv for a batch, or null for an eval, which reads no file.
struct BadNumber {
    std::vector<std::string> arguments;
    const char* csv;
    const char* expected;
};

TEST(Numbers, OutOfRangeAndGivenTwiceAreInputErrors)
{
    ScratchDir scratch;
    // A double ends near 1.8e308, and its smallest value above 0 is about 4.9e-324: 1e999 must not
    // become infinity, nor 1e-400 silently 0. p1 is a second name of cover, so giving both is the
    // same mistake as giving w twice.
    const BadNumber cases[] = {
        {{"eval", "Mirkast_xCl", "w=1e999"}, nullptr, "1e999 is out of range"},
        {{"eval", "Mirkast_xCl", "D0=1e-400"}, nullptr, "1e-400 is out of range"},
        {{"eval", "Mirkast_xCl", "cover=30", "p1=40"}, nullptr, "\"cover=30\" and \"p1=40\" both give cover"},
        {{"eval", "Mirkast_xCl", "w=1", "w=2"}, nullptr, "\"w=1\" and \"w=2\" both give w"},
        {{"batch", "dorvela_ti", "in.csv"}, "cover,w\n0.03,175\n0.03,-1e999\n", "in.csv:3: column 2: \"-1e999\" is out of range"},
        {{"batch", "dorvela_ti", "in.csv"}, "cover\n1e-330000\n", "in.csv:2: column 1: \"1e-330000\" is out of range"},
    };
    for (const BadNumber& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        if (c.csv != nullptr)
            write_text("in.csv", c.csv);
        const RunResult r = run_durhost(c.arguments);
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(contains(r.output, c.expected)) << r.output;
    }
}

TEST(Numbers, AByteOrderMarkBeforeTheHeaderIsSkipped)
{
    ScratchDir scratch;
    // The literal is split after the mark because a hex escape takes all the hex digits that
    // follow: "\xBFcover" would read the c as part of the escape.
    write_text("in.csv", "\xEF\xBB\xBF" "cover\n0.03\n");
    const RunResult r = run_durhost({"batch", "dorvela_ti", "in.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // The output begins with the header itself, so the mark is neither taken for a part of the
    // column's name nor copied through.
    EXPECT_EQ(r.output.substr(0, 13), "cover,result\n");
}

// A plug-in cut short at any length is reported, never a crash, and a study
// that needs it leaves no folder behind.
// An own model whose library or export cannot be had is an input error at
// its [model] table, not advice about --plugins.
TEST(DamagedPlugins, AMissingOwnLibraryOrExportNamesTheModelTable)
{
    struct Case {
        std::string library;
        std::string expected;
    };
    const Case cases[] = {
        {"none.so", "s.toml:2: the model's library"},
        {DUR_TEXTBOOK_MODELS, "s.toml:2: the model's library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        ScratchDir scratch;
        write_text("s.toml", "samples = 100\n[model]\nlibrary = \"" + c.library +
                                 "\"\nexport = \"no_such_export\"\ninputs = [\"a\"]\nresult = \"limit_state\"\n"
                                 "[inputs]\na = { dist = \"normal\", mean = 1, sd = 1 }\n");
        const RunResult r = run_durhost({"study", "s.toml", "-o", "out"});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(contains(r.output, c.expected)) << r.output;
        EXPECT_FALSE(contains(r.output, "--plugins")) << r.output;
        EXPECT_FALSE(fs::exists("out"));
    }
}

// An own model that ends the process in the middle of a run: durhost says
// which export, how it ended and with which inputs, exits 1, and leaves the
// earlier results as they were and no staging folder or file behind.
TEST(DeadlyOwnModels, AModelThatEndsTheProcessIsNamedAndCostsNoResults)
{
    struct Case {
        const char* model;
        const char* how;
    };
    const Case cases[] = {
        {"crashes_beyond", "signal 11"},
        {"aborts_beyond", "signal 6"},
        {"exits_beyond", "a call of exit;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        ScratchDir scratch;
        // The same [model] table serves the study, where it follows two lines of settings, and the
        // batch, where it is all of m.toml.
        const std::string table = std::string("[model]\nlibrary = \"") + DUR_FATAL_MODELS + "\"\nexport = \"" +
                                  c.model + "\"\ninputs = [\"x\"]\nresult = \"limit_state\"\n";
        // The earlier run's model never reaches the fatal region.
        write_text("s.toml", "samples = 4000\nseed = 3\n" + table + "[inputs]\nx = { dist = \"normal\", mean = -20, sd = 1 }\n");
        // At a mean of -20 and an sd of 1 the samples stay far below the values that end the
        // process, so this run succeeds and leaves results to protect.
        ASSERT_EQ(run_durhost({"study", "s.toml", "-o", "out", "--quiet"}).exit_code, 0);
        const std::string earlier = read_file("out/summary.json");
        // Around a mean of 0 about 2.3 % of the samples lie above 2, some 90 of 4000, so the fatal
        // region is sure to be met in the middle of the run.
        write_text("s.toml", "samples = 4000\nseed = 3\n" + table + "[inputs]\nx = { dist = \"normal\", mean = 0, sd = 1 }\n");
        const RunResult study = run_durhost({"study", "s.toml", "-o", "out", "--threads", "2"});
        // An exit code of 1 means that durhost ended by its own exit. wait_durhost would return
        // 139 or 134 had signal 11 or 6 simply killed it.
        EXPECT_EQ(study.exit_code, 1) << study.output;
        EXPECT_TRUE(contains(study.output, std::string("the own model's export ") + c.model + " (s.toml:")) << study.output;
        EXPECT_TRUE(contains(study.output, c.how)) << study.output;
        EXPECT_TRUE(contains(study.output, "in the call with x = 2.")) << study.output;
        EXPECT_EQ(read_file("out/summary.json"), earlier);
        EXPECT_TRUE(leftovers(".").empty());
        // The folder of the earlier results is searched too, since leftovers(".") does not look
        // inside it.
        EXPECT_TRUE(leftovers("out").empty());

        // A batch: its output file is not written, and no partial file stays.
        write_text("m.toml", table);
        // The fatal value stands between two others, so the message has to name the row's own
        // input, 3.25, and not the first or the last of the file.
        write_text("in.csv", "x\n0\n3.25\n1\n");
        const RunResult batch = run_durhost({"batch", "--model", "m.toml", "in.csv", "-o", "batch.csv"});
        EXPECT_EQ(batch.exit_code, 1) << batch.output;
        EXPECT_TRUE(contains(batch.output, "in the call with x = 3.25, ended durhost by ")) << batch.output;
        EXPECT_FALSE(fs::exists("batch.csv"));
        EXPECT_TRUE(leftovers(".").empty());
    }
}

TEST(DamagedPlugins, ACutShortPluginIsAnInputError)
{
    ScratchDir scratch;
    const fs::path plugins = scratch.path() / "plugins";
    fs::create_directory(plugins);
    // The plug-ins are copied so that only the copy in the scratch folder is cut; --plugins makes
    // durhost load from there.
    for (const char* name : {"Mirkast.so", "dorvela.so", "dorvelb.so"})
        fs::copy_file(fs::path(DUR_PLUGIN_DIR) / name, plugins / name);
    const std::string whole = read_file(plugins / "Mirkast.so");
    write_text("s.toml", small_study);
    // From little more than the start of the file to all but its last byte. The last length is the
    // hardest to notice, as nearly everything in the file is still in place.
    for (const std::size_t length : {std::size_t{1000}, whole.size() / 3, whole.size() / 2, whole.size() - 1}) {
        SCOPED_TRACE(length);
        // Each length is written afresh from `whole`, so the cuts do not add up. The stream is a
        // temporary that closes at the end of the statement, which puts the bytes in the file
        // before durhost starts.
        std::ofstream(plugins / "Mirkast.so", std::ios::binary | std::ios::trunc)
            .write(whole.data(), static_cast<std::streamsize>(length));
        RunResult r = run_durhost({"eval", "Mirkast_xCl", "--plugins", plugins.string()});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_TRUE(contains(r.output, "damaged plug-in " + (plugins / "Mirkast.so").string())) << r.output;
        r = run_durhost({"study", "s.toml", "-o", "out", "--plugins", plugins.string()});
        EXPECT_EQ(r.exit_code, 2) << r.output;
        EXPECT_FALSE(fs::exists("out"));
        EXPECT_TRUE(leftovers(".").empty());
    }
    // The whole file again: it loads.
    std::ofstream(plugins / "Mirkast.so", std::ios::binary | std::ios::trunc)
        .write(whole.data(), static_cast<std::streamsize>(whole.size()));
    // The same path works again with all the bytes, which shows that the refusals above came from
    // the cut and not from the copy or the --plugins option.
    EXPECT_EQ(run_durhost({"eval", "Mirkast_xCl", "--plugins", plugins.string()}).output, "42.8324\n");
}

}  // namespace
}  // namespace dur::test
