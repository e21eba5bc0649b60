/*
 * Holds the static tables that let summary.json and the workbook list each method's results
 * without naming its fields. Each row pairs a printed name with a captureless lambda reading one
 * value as double, so a new row reaches both outputs. The lambdas do not check that the method
 * ran, so callers test ran first.
 */
#include "report/reliability_figures.h"

namespace dur::host {
namespace {

using Type = ReliabilityFigure::Type;

const ReliabilityFigure sorm_figures[] = {
    {"beta_breitung", Type::number, [](const ReliabilityAtTime& at) { return at.sorm.beta_breitung; }},
    {"beta_hohenbichler", Type::number, [](const ReliabilityAtTime& at) { return at.sorm.beta_hohenbichler; }},
    {"beta_tvedt", Type::number, [](const ReliabilityAtTime& at) { return at.sorm.beta_tvedt; }},
    {"calls", Type::count, [](const ReliabilityAtTime& at) { return static_cast<double>(at.sorm.calls); }},
};

// The flag is carried as 1.0 or 0.0 because every figure shares one double-valued reader; the
// writers turn it back by testing against 0.
const ReliabilityFigure importance_figures[] = {
    {"Pf", Type::number, [](const ReliabilityAtTime& at) { return at.importance.pf; }},
    {"beta", Type::number, [](const ReliabilityAtTime& at) { return at.importance.beta; }},
    {"cov", Type::number, [](const ReliabilityAtTime& at) { return at.importance.cov; }},
    {"calls", Type::count, [](const ReliabilityAtTime& at) { return static_cast<double>(at.importance.calls); }},
    {"target_cov_reached", Type::flag,
     [](const ReliabilityAtTime& at) { return at.importance.target_reached ? 1.0 : 0.0; }},
    {"nan_results", Type::count, [](const ReliabilityAtTime& at) { return static_cast<double>(at.importance.nan_results); }},
};

// Table order is the order of the workbook's method sheets.
const ReliabilityMethod methods[] = {
    {"sorm", "SORM", [](const ReliabilityAtTime& at) { return at.has_sorm; }, sorm_figures},
    {"importance_sampling", "importance sampling", [](const ReliabilityAtTime& at) { return at.has_importance; },
     importance_figures},
};

}  // namespace

std::span<const ReliabilityMethod> reliability_methods() { return methods; }

}  // namespace dur::host
