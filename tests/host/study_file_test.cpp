// Reading study files: what is accepted, and an error naming the file, the
// line and what was expected for everything that is not.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/host_error.h"
#include "host_test_support.h"
#include "sampling/sampler.h"
#include "scratch_dir.h"
#include "study/study_file.h"

namespace dur::test {
namespace {

using host::InputError;
using host::read_study;

const std::string study_head = "export = \"Mirkast_ti\"\nsamples = 100\n";

// Builds the very deep or very long inputs that nobody would write out by hand. The count excludes
// whatever the caller puts in front: "a" + repeated(".a", 32) is a key of 33 parts, the shortest
// that breaks a limit of 32. For nested tables and arrays the openings and closings need the same
// count, so that the depth is the reason for the refusal and not a missing bracket.
std::string repeated(const std::string& part, int times)
{
    std::string text;
    // A count of zero or less never enters the loop and gives an empty string.
    for (int k = 0; k < times; ++k)
        text += part;
    return text;
}

// The accepting counterpart of the table of refusals: one study sets a method, a seed, a target, a
// grid, fixed and random inputs and a correlation together, and each is then looked up in the
// parsed result. The checks use exact equality on doubles, which holds because a number read from
// the text and the same literal in the code both round to the nearest double.
TEST(StudyFile, ReadsAWholeStudy)
{
    // Nothing refers to this object again; its lifetime is what matters. The files are written and
    // read by relative name, so it has to be declared before the first write and stay in scope
    // until the last read.
    ScratchDir scratch;
    // The bytes \xc2\xb1 are a plus-minus sign in UTF-8, placed after a # on purpose: non-ASCII
    // text is accepted in a comment, while the table below has it refused elsewhere. The
    // correlation names w before cover although the inputs are given the other way round, so the
    // order inside a pair is free.
    write_text("s.toml", study_head + "method = \"mc\"\nseed = 7\ntarget_beta = 1.5\n"
                                "time = { start = 10, end = 50, step = 10 }\n"
                                "[inputs]\ncover = { dist = \"normal\", mean = 50, sd = 8 }  # mm, \xc2\xb1 8\nD0 = 3e-9\n"
                                "w = { dist = \"uniform\", min = 150, max = 180 }\n"
                                "[[correlation]]\ninputs = [\"w\", \"cover\"]\nrank = 0.3\n");
    const host::Study study = read_study("s.toml");
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(study.export_info->name, "Mirkast_ti");
    EXPECT_EQ(study.samples, 100u);
    EXPECT_STREQ(study.method->name, "mc");
    EXPECT_EQ(study.seed, 7u);
    EXPECT_EQ(study.target_beta, 1.5);
    // Both ends belong to the grid: from 10 to 50 in steps of 10 there are four steps and five
    // times. The parentheses around the vector are needed, since the preprocessor would otherwise
    // take the commas inside the braces as separating macro arguments.
    EXPECT_EQ(study.time.times(), (std::vector<double>{10, 20, 30, 40, 50}));
    // fixed is indexed from zero, whereas the positions in the reader's messages count from one:
    // cover is fixed[0] here and "position 1" there.
    EXPECT_EQ(study.fixed[5], 3e-9);      // D0, deterministic
    // The study text never mentions c, so this value shows that an input left out is still filled
    // in and can be read like one that was given.
    EXPECT_EQ(study.fixed[7], 350.0);     // c, the reference mix
    // An ASSERT and not an EXPECT, because the next lines index the vector: with fewer than two
    // entries they would read past its end, so the test has to stop here.
    ASSERT_EQ(study.random.size(), 2u);   // in layout order: cover, then w
    EXPECT_STREQ(study.random[0].row.symbol, "cover");
    EXPECT_STREQ(study.random[1].row.symbol, "w");
    // Stops the test for the same reason before element 0 is read.
    ASSERT_EQ(study.correlations.size(), 1u);
    EXPECT_EQ(study.correlations[0].value, 0.3);
    // The value is stored as written, and this flag records which kind of correlation it is; one
    // given with the key rank must leave it false.
    EXPECT_FALSE(study.correlations[0].pearson);
}

// One study that must be refused, and how the refusal has to read. The rows are data for a single
// parameterised test, so a new rule of the reader is covered by adding a row, without new test
// code.
struct BadStudy {
    // Describes the case for whoever reads the results; the test body does not use it.
    const char* name;
    // The complete contents of the file, not an addition to a default study: a row that needs
    // export and samples must bring them, usually through study_head.
    std::string text;
    std::string where;     // "s.toml:LINE"
    // May occur anywhere after the position, so a row quotes just the wording it means to pin down
    // and the rest of the sentence can change freely.
    std::string expected;  // part of the message
};

const BadStudy bad_studies[] = {
    {"unknown export", "export = \"Mirkast_x\"\nsamples = 10\n", "s.toml:1", "expected one of Mirkast_xCl, Mirkast_ti"},
    {"unknown input", study_head + "[inputs]\nfoo = 3\n", "s.toml:4", "expected one of cover, t, cs"},
    {"bad number", study_head + "[inputs]\ncover = \"fifty\"\n", "s.toml:4", "cover must be a number"},
    {"unknown key", study_head + "colour = 3\n", "s.toml:3", "unknown key \"colour\""},
    {"unknown distribution key", study_head + "[inputs]\ncover = { dist = \"normal\", mean = 5, sd = 1, cov = 2 }\n",
     "s.toml:4", "unknown key \"cov\" for normal"},
    {"unknown distribution", study_head + "[inputs]\ncover = { dist = \"cauchy\", mean = 5 }\n", "s.toml:4",
     "unknown distribution \"cauchy\""},
    {"sd zero", study_head + "[inputs]\ncover = { dist = \"lognormal\", mean = 5, sd = 0 }\n", "s.toml:4", "sd must be > 0"},
    {"sd negative", study_head + "[inputs]\ncover = { dist = \"gumbel\", mean = 5, sd = -1 }\n", "s.toml:4", "sd must be > 0"},
    {"bounds reversed", study_head + "[inputs]\ncover = { dist = \"uniform\", min = 5, max = 1 }\n", "s.toml:4",
     "min must be less than max"},
    {"truncated bounds reversed",
     study_head + "[inputs]\ncover = { dist = \"truncated_normal\", mean = 5, sd = 1, min = 9, max = 2 }\n", "s.toml:4",
     "min must be less than max"},
    {"rank out of range",
     study_head + "[inputs]\nw = { dist = \"normal\", mean = 5, sd = 1 }\nc = { dist = \"normal\", mean = 5, sd = 1 }\n"
            "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 1.0\n",
     "s.toml:8", "rank must lie strictly between -1 and 1"},
    {"correlated input not random", study_head + "[inputs]\nw = { dist = \"normal\", mean = 5, sd = 1 }\n"
                                           "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.5\n",
     "s.toml:5", "not a random input"},
    {"one sample", "export = \"Mirkast_ti\"\nsamples = 1\n", "s.toml:2", "at least 2"},
    {"zero step", study_head + "time = { start = 0, end = 10, step = 0 }\n", "s.toml:3", "step must be > 0"},
    {"negative step", study_head + "time = { start = 0, end = 10, step = -1 }\n", "s.toml:3", "step must be > 0"},
    {"syntax error", study_head + "samples = = 3\n", "s.toml:3", ""},
    {"non ASCII key", study_head + "fa\xc3\xa7" "ade = 3\n", "s.toml:3", "non-ASCII character outside a comment"},
    // A multi-line string may close on four or five quotes; what follows is
    // outside it again, and the guard must see the key.
    {"non ASCII after four closing quotes", study_head + "x = \"\"\"a\"\"\"\"\nfa\xc3\xa7" "ade = 3\n", "s.toml:4",
     "non-ASCII character outside a comment"},
    {"non ASCII after five closing quotes", study_head + "x = \"\"\"a\"\"\"\"\"\nfa\xc3\xa7" "ade = 3\n", "s.toml:4",
     "non-ASCII character outside a comment"},
    {"line count after a line ending backslash",
     study_head + "x = \"\"\"one \\\n  two\"\"\"\nfa\xc3\xa7" "ade = 3\n", "s.toml:5", "non-ASCII character"},
    {"non ASCII after a line ending backslash", study_head + "x = \"\"\"\\\n  \xc3\xa7" "a\"\"\"\n", "s.toml:4",
     "straight after a backslash in a multi-line string"},
    {"non ASCII escaped", study_head + "x = \"\"\"\\\xc3\xa7" "a\"\"\"\n", "s.toml:3",
     "straight after a backslash in a multi-line string"},
    {"non ASCII after a quote inside a bare value", study_head + "seed = 030\"fa\xc3\xa7" "ade\"\n", "s.toml:3",
     "non-ASCII character outside a comment"},
    {"non ASCII after a quote after a bracket inside a bare value",
     study_head + "e   = 5~00\"`\"[\"\"\".fa\xc3\xa7" "a`\"\n", "s.toml:3", "non-ASCII character outside a comment"},
    {"non ASCII after a string and a comment sign", study_head + "x = [\"#\", fa\xc3\xa7" "ade]\n", "s.toml:3",
     "non-ASCII character outside a comment"},
    {"stray closing bracket", study_head + "x = 1 ]\n", "s.toml:3", ""},
    {"infinite time end", study_head + "time = { start = 0, end = inf, step = 1 }\n", "s.toml:3", "time.end must be a finite"},
    {"infinite time step", study_head + "time = { start = 0, end = 10, step = inf }\n", "s.toml:3",
     "time.step must be a finite"},
    {"time before zero", study_head + "time = { start = -5, end = 10, step = 1 }\n", "s.toml:3", "start must be >= 0"},
    {"infinite target", study_head + "target_beta = inf\n", "s.toml:3", "target_beta must be a finite"},
    {"number overflows", study_head + "target_beta = 1e999\n", "s.toml:3", "1e999 is out of range"},
    {"number underflows", study_head + "[inputs]\nD0 = 1e-400\n", "s.toml:4", "1e-400 is out of range"},
    // Tables nested 10⁵ deep overflowed the stack of whatever walked them.
    {"a dotted key of a hundred thousand parts", study_head + "a" + repeated(".a", 100000) + " = 1\n", "s.toml:3",
     "a dotted key of more than 32 parts"},
    {"a dotted key of 33 parts", study_head + "a" + repeated(".a", 32) + " = 1\n", "s.toml:3",
     "a dotted key of more than 32 parts"},
    {"a dotted table header of a hundred thousand parts", study_head + "[a" + repeated(".a", 100000) + "]\n", "s.toml:3",
     "a dotted key of more than 32 parts"},
    {"a dotted key in an inline table", study_head + "x = { a" + repeated(".a", 40) + " = 1 }\n", "s.toml:3",
     "a dotted key of more than 32 parts"},
    {"inline tables ten thousand deep", study_head + "x = " + repeated("{a = ", 10000) + "1" + repeated("}", 10000) + "\n",
     "s.toml:3", "nested more than 32 deep"},
    {"arrays ten thousand deep", study_head + "x = " + repeated("[", 10000) + repeated("]", 10000) + "\n", "s.toml:3",
     "nested more than 32 deep"},
    {"negative overflow in a table", study_head + "[inputs]\ncover = { dist = \"normal\", mean = -2.5e400, sd = 1 }\n",
     "s.toml:4", "-2.5e400 is out of range"},
    {"input by symbol and by position", study_head + "[inputs]\ncover = 40\np1 = 50\n", "s.toml:5",
     "p1 gives cover (position 1) a second time; line 4 gives it already"},
    {"correlation given twice",
     study_head + "[inputs]\nw = { dist = \"normal\", mean = 5, sd = 1 }\nc = { dist = \"normal\", mean = 5, sd = 1 }\n"
            "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.3\n[[correlation]]\ninputs = [\"c\", \"w\"]\nrank = 0.5\n",
     "s.toml:9", "correlation of c and w is given a second time; line 6 gives it already"},
    {"too few samples for a correlation",
     "export = \"Mirkast_ti\"\nsamples = 2\n[inputs]\nw = { dist = \"normal\", mean = 5, sd = 1 }\n"
     "c = { dist = \"normal\", mean = 5, sd = 1 }\n[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.3\n",
     "s.toml:6", "samples = 2 is too few to impose rank correlations on 2 inputs; give at least 10"},
    {"random time in a depth study",
     "export = \"Mirkast_xCl\"\nsamples = 10\n[inputs]\nt = { dist = \"normal\", mean = 50, sd = 5 }\n", "s.toml:4",
     "t is set by the time grid in a depth study"},
    {"fixed input the export refuses", study_head + "[inputs]\na3 = -1\n", "s.toml:4",
     "a3 = -1 is inadmissible for Mirkast_ti: unit content of aggr. III must not be negative"},
    // The value as given, every digit, not as six decimals ("-0.000000").
    {"a tiny refused value as given", study_head + "[inputs]\nD0 = -2.03e-9\n", "s.toml:4",
     "D0 = -2.03e-09 is inadmissible"},
    {"fixed input outside a percent rule", "export = \"dorvelb_xc\"\nsamples = 10\n[inputs]\nRH = 120\n", "s.toml:4",
     "relative humidity must lie between 0 and 100"},
    {"fixed input not finite", study_head + "[inputs]\nD0 = nan\n", "s.toml:4", "D0 must be a finite number"},
    {"lognormal sd too small to sample", study_head + "[inputs]\ncover = { dist = \"lognormal\", mean = 5, sd = 1e-300 }\n",
     "s.toml:4", "out of the range that can be sampled"},
    {"gumbel sd too large to sample", study_head + "[inputs]\ncover = { dist = \"gumbel\", mean = 5, sd = 1e308 }\n",
     "s.toml:4", "not finite numbers"},
    {"uniform width overflows", study_head + "[inputs]\ncover = { dist = \"uniform\", min = -1.5e308, max = 1.5e308 }\n",
     "s.toml:4", "max - min overflows"},
    {"triangular width overflows",
     study_head + "[inputs]\ncover = { dist = \"triangular\", min = -1.5e308, mode = 0, max = 1.5e308 }\n", "s.toml:4",
     "max - min overflows"},
    {"beta too narrow to sample",
     study_head + "[inputs]\ncover = { dist = \"beta\", mean = 0.5, sd = 1e-7, min = 0, max = 1 }\n", "s.toml:4",
     "use dist = \"normal\""},
    {"truncated normal with no probability",
     study_head + "[inputs]\ncover = { dist = \"truncated_normal\", mean = 0, sd = 1, min = 40, max = 41 }\n", "s.toml:4",
     "holds no probability"},
    // Evidence of an inspection.
    {"evidence of an unknown kind", study_head + "[[evidence]]\nkind = \"rust\"\nage = 3\n", "s.toml:4",
     "evidence needs kind = \"depth\", \"no_initiation\", \"indication\", \"cracked\", \"not_cracked\" or \"section_loss\""},
    {"evidence without an age", study_head + "[[evidence]]\nkind = \"no_initiation\"\n", "s.toml:3", "needs age"},
    {"evidence at age zero", study_head + "[[evidence]]\nkind = \"no_initiation\"\nage = 0\n", "s.toml:5",
     "age must be greater than 0"},
    {"a depth without its sd", study_head + "[[evidence]]\nkind = \"depth\"\nage = 10\nvalue = 5\n", "s.toml:3",
     "needs sd"},
    {"a negative depth", study_head + "[[evidence]]\nkind = \"depth\"\nage = 10\nvalue = -5\nsd = 1\n", "s.toml:6",
     "must not be negative"},
    {"a probability of detection above one",
     study_head + "[[evidence]]\nkind = \"indication\"\nage = 10\npod = 1.5\nfalse_call = 0.1\n", "s.toml:6",
     "pod must lie between 0 and 1"},
    {"an indication that cannot happen",
     study_head + "[[evidence]]\nkind = \"indication\"\nage = 10\npod = 0\nfalse_call = 0\n", "s.toml:3",
     "cannot have happened"},
    {"a key of another kind of evidence", study_head + "[[evidence]]\nkind = \"no_initiation\"\nage = 3\nvalue = 4\n",
     "s.toml:6", "unknown key \"value\" in evidence of kind \"no_initiation\" (expected kind, age)"},
    {"evidence_sd without a file", study_head + "evidence_sd = 2\n", "s.toml:3", "no evidence_file is given"},
    // The stages after depassivation.
    {"propagation after a depth", "export = \"dorvela_xc\"\nsamples = 10\n[propagation]\nlimit = \"cracking\"\n",
     "s.toml:3", "dorvela_xc gives a depth: use export = \"dorvela_ti\""},
    {"propagation after a limit state",
     "samples = 100\n[model]\nlibrary = \"m.so\"\nexport = \"g\"\ninputs = [\"a\"]\nresult = \"limit_state\"\n"
     "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n",
     "s.toml:7", "a limit_state model has none"},
    {"an unknown limit", study_head + "[propagation]\nlimit = \"spalling\"\nrate = \"constant\"\n", "s.toml:4",
     "[propagation] needs limit = one of \"depassivation\", \"cracking\", \"crack_width\", \"section_loss\", "
     "\"flexure\""},
    {"a limit without a rate", study_head + "[propagation]\nlimit = \"cracking\"\n", "s.toml:3",
     "[propagation] needs rate = \"constant\" or \"decaying\", or a [propagation.model]"},
    {"an unknown rate", study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"linear\"\n", "s.toml:5",
     "rate must be \"constant\" or \"decaying\""},
    {"a rate and a model of it",
     study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[propagation.model]\nlibrary = \"m.so\"\n",
     "s.toml:5", "not both"},
    {"a model of the penetration without its time",
     study_head + "[propagation]\nlimit = \"cracking\"\n[propagation.model]\nlibrary = \"m.so\"\nexport = \"p\"\n"
     "inputs = [\"i\", \"tp\"]\n",
     "s.toml:5", "[propagation.model] needs time = \"...\""},
    {"a negative rate",
     study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = -2\nbar = 16\n", "s.toml:7",
     "rate = -2 is inadmissible: corrosion rate must not be negative"},
    {"a bar of no diameter",
     study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 0\n", "s.toml:8",
     "bar = 0 is inadmissible: bar diameter must be greater than 0"},
    // Given in metres by mistake, or in something else than millimetres.
    {"a bar in metres",
     "export = \"dorvela_ti\"\nsamples = 10\n[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\n"
     "rate = 2\nbar = 0.012\n",
     "s.toml:8", "bar = 0.012 mm: the bar diameter must lie between 1 and 100 (the diameter in millimetres)"},
    {"a bar of a metre", study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 1000\n",
     "s.toml:8", "bar = 1000 mm: the bar diameter must lie between 1 and 100"},
    {"a bar distribution in metres",
     study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = 2\n"
     "bar = { dist = \"normal\", mean = 0.012, sd = 0.001 }\n",
     "s.toml:8", "bar: its distribution lies mostly where the bar diameter may not (median 0.012 mm); it must lie "
                 "between 1 and 100"},
    {"a load effect below zero",
     study_head + "[propagation]\nlimit = \"flexure\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\nn_bars = 4\n"
     "eff_depth = 450\nwidth = 300\nfy = 500\nfc = 30\nm_e = -38\n", "s.toml:14",
     "m_e = -38 kN·m: the bending moment from the loads must be greater than 0"},
    {"a load effect mostly below zero",
     study_head + "[propagation]\nlimit = \"flexure\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\nn_bars = 4\n"
     "eff_depth = 450\nwidth = 300\nfy = 500\nfc = 30\nm_e = { dist = \"normal\", mean = -38, sd = 5 }\n", "s.toml:14",
     "m_e: its distribution lies mostly where the bending moment from the loads may not (median -38 kN·m)"},
    {"a pitting factor below one",
     study_head + "[propagation]\nlimit = \"section_loss\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\n"
     "pitting = 0.5\nloss_limit = 0.2\n", "s.toml:9", "pitting = 0.5 is inadmissible: pitting factor must be at least 1"},
    {"a share of loss above one",
     study_head + "[propagation]\nlimit = \"section_loss\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\n"
     "loss_limit = 1.5\n", "s.toml:9", "loss_limit = 1.5 is inadmissible"},
    {"flexure without the strength of the steel",
     study_head + "[propagation]\nlimit = \"flexure\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\nn_bars = 4\n"
     "eff_depth = 450\nwidth = 300\nfc = 30\nm_e = 100\n", "s.toml:6",
     "limit = \"flexure\" needs fy (yield strength of the steel, MPa) in [inputs]"},
    {"an input the limit does not read",
     study_head + "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\nrate = 2\nbar = 16\nw_lim = 0.3\n",
     "s.toml:9", "w_lim is not read by this study's [propagation] (limit = \"cracking\"; it reads rate, bar)"},
    {"cracks seen without a propagation", study_head + "[[evidence]]\nkind = \"cracked\"\nage = 30\n", "s.toml:3",
     "evidence of kind \"cracked\" is compared with what follows depassivation: the study needs a [propagation]"},
    {"cracking after a model with no cover",
     "samples = 100\n[model]\nlibrary = \"m.so\"\nexport = \"ti\"\ninputs = [\"a\"]\nresult = \"time\"\n"
     "[propagation]\nlimit = \"cracking\"\nrate = \"constant\"\n[inputs]\na = 1\nrate = 2\n",
     "s.toml:10", "[propagation] needs p0 (penetration that cracks the cover, µm) in [inputs]"},
    // What an alternative costs.
    {"a negative cost", study_head + "[costs]\nrepair = -5\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 50\n",
     "s.toml:4", "repair must not be negative (a cost)"},
    {"a negative discount rate",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = -0.01\nhorizon = 50\n", "s.toml:6",
     "discount_rate must not be negative"},
    {"a repaired share above one",
     study_head + "[costs]\nrepair = 5\nrepair_share = 1.5\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 50\n",
     "s.toml:5", "repair_share must lie between 0 and 1"},
    {"a horizon beyond the grid",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 150\n", "s.toml:7",
     "horizon = 150 years lies beyond the time grid, which ends at 100 years"},
    {"costs without a horizon", study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\n",
     "s.toml:3", "[costs] needs horizon"},
    {"a protection without costs", study_head + "[protection]\nlife = 10\ncost = 5\n", "s.toml:3",
     "the study needs a [costs] table"},
    {"a protection that never ends",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 50\n"
                  "[protection]\nlife = 10\ncost = 5\nreapply = 1e-9\n",
     "s.toml:11", "reapply is too short"},
    {"a protection life mostly below zero",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\nhorizon = 50\n"
                  "[protection]\nlife = { dist = \"normal\", mean = -5, sd = 1 }\ncost = 5\n",
     "s.toml:9", "protection life must be greater than 0 (years): its distribution lies mostly at or below 0 (median -5)"},
    // (1 + 1e10)^50 overflows: every present value would be inf or NaN.
    {"an inflation that overflows",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 0.03\ninflation = 1e10\nhorizon = 50\n",
     "s.toml:7", "inflation = 1e+10 over a horizon of 50 years grows beyond what a double holds"},
    {"a discount rate that overflows",
     study_head + "[costs]\nrepair = 5\nrepair_interval = 10\ndiscount_rate = 1e300\nhorizon = 50\n",
     "s.toml:6", "discount_rate = 1e+300 over a horizon of 50 years grows beyond"},
    // Nothing varies: no variance to share out, and Pf is 0 or 1.
    {"sobol without a random input", study_head + "analysis = [\"sobol\"]\n", "s.toml:3",
     "analysis \"sobol\" needs a random input; every input of this study is fixed"},
    {"subset without a random input", study_head + "analysis = [\"sampling\", \"subset\"]\n", "s.toml:3",
     "analysis \"subset\" needs a random input"},
    {"an inspection after the time grid",
     study_head + "time = { start = 0, end = 100, step = 10 }\n[[evidence]]\nkind = \"no_initiation\"\nage = 150\n",
     "s.toml:4", "evidence at age 150 years lies beyond the time grid, which ends at 100 years"},
    {"a missing evidence file", study_head + "evidence_file = \"none.csv\"\n", "s.toml:3", "cannot read"},
    {"evidence without sampling",
     study_head + "analysis = [\"form\"]\n[[evidence]]\nkind = \"no_initiation\"\nage = 3\n", "s.toml:4",
     "add \"sampling\" to analysis"},
    {"evidence on a limit state",
     "samples = 100\n[model]\nlibrary = \"m.so\"\nexport = \"g\"\ninputs = [\"a\"]\nresult = \"limit_state\"\n"
     "[inputs]\na = 1\n[[evidence]]\nkind = \"no_initiation\"\nage = 3\n",
     "s.toml:9", "a limit_state model has no age"},
    {"a measured depth on a model of time",
     "samples = 100\n[model]\nlibrary = \"m.so\"\nexport = \"ti\"\ninputs = [\"a\"]\nresult = \"time\"\n"
     "[inputs]\na = 1\n[[evidence]]\nkind = \"depth\"\nage = 3\nvalue = 2\nsd = 1\n",
     "s.toml:9", "a measured depth needs a model of depth; this model gives initiation time"},
};

// An empty fixture whose purpose is to carry the parameter type, so that GetParam() returns a
// BadStudy. Each row becomes a test of its own: one that fails does not keep the others from
// running, and it can be selected by name.
class BadStudies : public ::testing::TestWithParam<BadStudy> {};

// Writes the row's text to disk and reads it back through read_study, the entry point that takes a
// path, so that opening the file is exercised as well as parsing. Only InputError counts as a
// refusal: an exception of another type is not caught here and fails the test.
TEST_P(BadStudies, NameFileLineAndWhatWasExpected)
{
    ScratchDir scratch;
    write_text("s.toml", GetParam().text);
    try {
        // The returned study is dropped, since returning at all is already the failure.
        read_study("s.toml");
        // Reached only when nothing was thrown. FAIL() records the failure and returns from the
        // test, so the checks in the handler do not run for an accepted study.
        FAIL() << "accepted";
    } catch (const InputError& e) {
        const std::string message = e.what();
        // Searching backwards from position 0 can match nowhere but at the start, which makes this
        // a starts-with test; a mention of the position later in the message gives npos and fails.
        // The added colon ends the line number: without it "s.toml:1" would also accept a message
        // that begins "s.toml:14: ".
        EXPECT_EQ(message.rfind(GetParam().where + ":", 0), 0u) << message;
        // The whole message is printed on failure, because a bare npos would not show what the
        // reader said instead.
        EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
    }
}

// The tests appear as Errors/BadStudies.NameFileLineAndWhatWasExpected/ followed by what the last
// argument makes of the row. GoogleTest requires these suffixes to be unique and to consist of
// letters, digits and underscores, so two rows must not be given names that come out the same.
INSTANTIATE_TEST_SUITE_P(Errors, BadStudies, ::testing::ValuesIn(bad_studies), CaseName());

// The reader has a string entry point; a byte-order mark is skipped.
TEST(StudyFile, ParsesFromAStringWithOrWithoutAByteOrderMark)
{
    const std::string text = study_head + "[inputs]\ncover = 45\n";
    // The three bytes are the UTF-8 byte-order mark. Both passes run the same checks, so the mark
    // must neither become part of the first key, export, nor change any line number.
    for (const std::string& t : {text, "\xEF\xBB\xBF" + text}) {
        // The text is passed in directly and the test creates no file called given.toml: here the
        // name is a label that the study keeps, which is why no scratch folder is set up.
        const host::Study study = host::parse_study(t, "given.toml");
        EXPECT_EQ(study.file, "given.toml");
        EXPECT_EQ(study.fixed[0], 45.0);
        // given_at runs parallel to fixed and holds the line, counted from 1, where the input was
        // given; the index 0 is cover in both.
        EXPECT_EQ(study.given_at[0], 4);
    }
}

// Opening a path that exists but is no regular file is a separate case from a missing file, and
// its result differs between platforms if it is left to the stream; the reader has to answer with
// its own InputError.
TEST(StudyFile, AFolderIsNotAStudy)
{
    ScratchDir scratch;
    // The folder has the ending of a study file, so its name gives the reader no hint.
    std::filesystem::create_directory("d.toml");
    try {
        read_study("d.toml");
        FAIL() << "accepted";
    } catch (const InputError& e) {
        // Compared as a whole, unlike the table's messages: no line has been read, so the name
        // must be followed directly by the reason, with no line number between them.
        EXPECT_EQ(std::string(e.what()), "d.toml: is a folder, not a study file");
    }
}

// Each rank lies within (-1, 1) and passes on its own; only the three together are impossible. If
// w rises with c and c with a1, both at 0.9, then w and a1 cannot be at -0.9. The determinant of
// the matrix of these ranks is 1 + 2(0.9)(0.9)(-0.9) - 3(0.81) = -2.888, and a positive definite
// matrix has a positive one. With +0.9 as the third rank it would be 0.028, so the sign matters.
TEST(StudyFile, CorrelationsThatAreNotPositiveDefiniteAreRejectedByTheReader)
{
    ScratchDir scratch;
    write_text("s.toml", study_head + "[inputs]\n"
                                "w = { dist = \"normal\", mean = 5, sd = 1 }\n"
                                "c = { dist = \"normal\", mean = 5, sd = 1 }\n"
                                "a1 = { dist = \"normal\", mean = 5, sd = 1 }\n"
                                "[[correlation]]\ninputs = [\"w\", \"c\"]\nrank = 0.9\n"
                                "[[correlation]]\ninputs = [\"c\", \"a1\"]\nrank = 0.9\n"
                                "[[correlation]]\ninputs = [\"w\", \"a1\"]\nrank = -0.9\n");
    // The reader decides, before anything is sampled or written.
    try {
        read_study("s.toml");
        FAIL() << "accepted";
    } catch (const InputError& e) {
        EXPECT_NE(std::string(e.what()).find("s.toml:7: the rank correlations do not form a positive definite matrix"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
}  // namespace dur::test
