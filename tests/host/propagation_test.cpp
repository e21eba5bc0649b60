// The closed forms of the stages after depassivation: the penetration of
// each rate model, the cracking penetration, the residual section and its
// moment capacity, and the penetration at each limit.
#include <cmath>
#include <limits>

#include <boost/math/quadrature/gauss_kronrod.hpp>
#include <gtest/gtest.h>

#include "published_check.h"

#include "plugins/limit_penetration.h"
#include "plugins/penetration.h"

namespace dur::host {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

StageValues values(std::initializer_list<std::pair<StageInput, double>> given)
{
    StageValues x{};
    for (const StageInputRow& row : stage_inputs())
        x[static_cast<std::size_t>(row.input)] = row.fallback;
    for (const auto& [input, value] : given)
        x[static_cast<std::size_t>(input)] = value;
    return x;
}

// Alonso, Andrade, Rodriguez and Diez (1998): P0 = 7.53 + 9.32 c/φ; for a
// cover of 30 mm over a bar of 16 mm, 7.53 + 17.475 = 25.005 µm.
TEST(Propagation, AlonsosCrackingPenetration)
{
    test::expect_published("Alonso, Andrade, Rodriguez and Diez 1998", "penetration that cracks 30 mm of cover over a 16 mm bar, um",
                     25.005, cracking_penetration(30.0, 16.0), 1e-12);
    EXPECT_NEAR(cracking_penetration(0.0, 16.0), 7.53, 1e-15);
}

// A bar of 16 mm (201.06 mm²) at 100 µm/year for 10 years has lost 1 mm
// of radius: π 7² = 153.94 mm² uniformly, π (8 - 2)² = 113.10 mm² with a
// pitting factor of 2; after 40 years π 4² = 50.27 mm², a quarter; a pit
// through the bar leaves nothing, never a negative area.
TEST(Propagation, ResidualAreaOfABar)
{
    struct Case {
        double years, pitting, area;
    };
    const Case cases[] = {
        {0.0, 1.0, M_PI * 64.0}, {10.0, 1.0, 153.93804002589985}, {10.0, 2.0, 113.09733552923255},
        {40.0, 1.0, M_PI * 64.0 / 4.0}, {80.0, 1.0, 0.0}, {90.0, 1.0, 0.0}, {50.0, 2.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.years << " years, R = " << c.pitting);
        const double p = penetration(RateModel::constant, 100.0, c.years);
        EXPECT_NEAR(residual_bar_area(16.0, c.pitting, p), c.area, 1e-9);
        EXPECT_GE(residual_bar_area(16.0, c.pitting, p), 0.0);
    }
}

// Vu and Stewart (2000): the rate is i during the first year and
// 0.85 i tp^-0.29 after it; the closed form against the integral of that
// rate taken by Gauss-Kronrod quadrature.
TEST(Propagation, DecayingRateAgainstItsIntegral)
{
    const double rate = 25.0;
    auto current = [&](double tp) { return tp <= 1.0 ? rate : 0.85 * rate * std::pow(tp, -0.29); };
    for (const double tp : {0.25, 1.0, 1.5, 4.0, 10.0, 37.5, 100.0}) {
        SCOPED_TRACE(tp);
        double integral = boost::math::quadrature::gauss_kronrod<double, 61>::integrate(current, 0.0, std::min(tp, 1.0));
        if (tp > 1.0)
            integral += boost::math::quadrature::gauss_kronrod<double, 61>::integrate(current, 1.0, tp, 15, 1e-13);
        EXPECT_NEAR(penetration(RateModel::decaying, rate, tp), integral, 1e-9 * integral);
    }
    // The constant rate, and no penetration before initiation.
    EXPECT_EQ(penetration(RateModel::constant, rate, 3.0), 75.0);
    EXPECT_EQ(penetration(RateModel::decaying, rate, -2.0), 0.0);
}

// The years to a penetration are the inverse of the penetration, on both
// sides of the decaying model's first year; a rate of 0 never gets there.
TEST(Propagation, YearsToAPenetrationInvertIt)
{
    for (const RateModel model : {RateModel::constant, RateModel::decaying})
        for (const double years : {0.1, 0.9, 1.0, 1.1, 7.0, 60.0, 400.0}) {
            SCOPED_TRACE(testing::Message() << rate_kind(model).key << " " << years);
            const double p = penetration(model, 12.0, years);
            EXPECT_NEAR(years_to_penetration(model, 12.0, p), years, 1e-12 * years);
        }
    EXPECT_EQ(years_to_penetration(RateModel::constant, 0.0, 10.0), infinity);
    EXPECT_EQ(years_to_penetration(RateModel::decaying, 5.0, 0.0), 0.0);
    EXPECT_TRUE(std::isnan(years_to_penetration(RateModel::constant, NAN, 10.0)));
}

// A section worked by hand: b = 300 mm, d = 500 mm, three bars of 25 mm
// (As = 1472.6 mm²), fy = 420 MPa, fc = 28 MPa. As fy = 618 501 N, the
// stress block a = As fy / (0.85 fc b) = 86.625 mm, M_R = As fy (d - a/2)
// = 618 501 (500 - 43.312) = 282.46 kN·m.
TEST(Propagation, MomentCapacityOfATextbookSection)
{
    const double area = 3.0 * M_PI * 12.5 * 12.5;
    const double force = area * 420.0;
    const double block = force / (0.85 * 28.0 * 300.0);
    EXPECT_NEAR(block, 86.625, 1e-3);
    test::expect_published("a rectangular section worked by hand (stress block 0.85 fc)", "moment capacity, kN m", 282.46,
                     moment_capacity(area, 420.0, 500.0, 28.0, 300.0), 0.01);
    EXPECT_NEAR(moment_capacity(area, 420.0, 500.0, 28.0, 300.0), force * (500.0 - block / 2.0) / 1e6, 1e-9);
}

// Each limit's penetration puts the quantity it limits at its limit.
TEST(Propagation, EachLimitIsReachedAtItsPenetration)
{
    using enum StageInput;
    // The crack width: 0.05 mm at P0, then crack_slope mm per µm.
    const StageValues cracked = values({{rate, 10.0}, {bar, 16.0}, {crack_slope, 0.01}, {w_lim, 0.3}});
    const double p_width = penetration_at_limit(Limit::crack_width, cracked, 25.0);
    EXPECT_NEAR(p_width, 25.0 + 25.0, 1e-12);
    EXPECT_NEAR(crack_width(p_width, 25.0, 0.01), 0.3, 1e-12);
    EXPECT_EQ(crack_width(24.0, 25.0, 0.01), 0.0);
    // A limit under the first crack's width is reached when the cover cracks.
    EXPECT_EQ(penetration_at_limit(Limit::crack_width, values({{crack_slope, 0.01}, {w_lim, 0.02}}), 25.0), 25.0);

    // The share of a bar's area lost, uniform and pitted.
    for (const double pitting_factor : {1.0, 3.0}) {
        const StageValues loss = values({{bar, 16.0}, {pitting, pitting_factor}, {loss_limit, 0.25}});
        const double p = penetration_at_limit(Limit::section_loss, loss, 0.0);
        EXPECT_NEAR(1.0 - residual_bar_area(16.0, pitting_factor, p) / (M_PI * 64.0), 0.25, 1e-12);
    }
    EXPECT_NEAR(penetration_at_limit(Limit::section_loss, values({{bar, 16.0}, {loss_limit, 1.0}}), 0.0), 8000.0, 1e-9);

    // Flexure: at its penetration the residual capacity is the load effect.
    const StageValues beam = values({{bar, 25.0}, {n_bars, 3.0}, {fy, 420.0}, {fc, 28.0}, {eff_depth, 500.0},
                                     {width, 300.0}, {m_e, 200.0}, {pitting, 2.0}});
    const double p_flexure = penetration_at_limit(Limit::flexure, beam, 0.0);
    ASSERT_GT(p_flexure, 0.0);
    EXPECT_NEAR(moment_capacity(3.0 * residual_bar_area(25.0, 2.0, p_flexure), 420.0, 500.0, 28.0, 300.0), 200.0, 1e-9);
    // A load the intact section does not carry fails from the start; a
    // load of no moment is carried until the bars are gone.
    StageValues heavy = beam;
    heavy[static_cast<std::size_t>(m_e)] = 300.0;
    EXPECT_EQ(penetration_at_limit(Limit::flexure, heavy, 0.0), -infinity);
    StageValues none = beam;
    none[static_cast<std::size_t>(m_e)] = 0.0;
    EXPECT_NEAR(penetration_at_limit(Limit::flexure, none, 0.0), 12500.0 / 2.0, 1e-9);
    none[static_cast<std::size_t>(m_e)] = -1.0;
    EXPECT_EQ(penetration_at_limit(Limit::flexure, none, 0.0), infinity);
}

}  // namespace
}  // namespace dur::host
