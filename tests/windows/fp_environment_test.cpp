// A host that unmasks every floating-point exception or runs the x87 unit
// at 64-bit precision gets the same bits as an unmodified host, no trap, and
// its own control and status words back; a host with the defaults keeps
// its controls.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bits.h"
#include "fp_cases.h"
#include "mxcsr.h"
#include "reference_vectors.h"
#include "win_support.h"

namespace dur::test {
namespace {

std::uint16_t read_x87_control()
{
    std::uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}
std::uint16_t read_x87_status()
{
    std::uint16_t sw;
    asm volatile("fnstsw %0" : "=m"(sw));
    return sw;
}
void write_x87_control(std::uint16_t cw) { asm volatile("fnclex\n\tfldcw %0" : : "m"(cw)); }

// The hosts: what each sets, and what it must find after the call. A host
// that changed either word gets both back as they were, flags included; a
// host with the defaults has them left alone, and the call's flags may stay.
struct Host {
    const char* name;
    std::uint16_t x87;
    std::uint32_t mxcsr;
    std::uint32_t mxcsr_kept;  // the bits of MXCSR that must be as set
    bool restored;             // the status words come back as they were
};

constexpr std::uint32_t default_mxcsr_word = 0x1F80;
constexpr std::uint32_t every_mxcsr_bit = 0xFFFF;
constexpr std::uint32_t mxcsr_controls = 0xFFC0;

const Host hosts[] = {
    // x87: every exception unmasked, 64-bit precision. SSE: every exception
    // unmasked, round up, flush to zero, denormals are zero.
    {"hostile", 0x0340, mxcsr_round_up | mxcsr_flush_to_zero | mxcsr_denormals_are_zero, every_mxcsr_bit, true},
    // The x87 word alone changed: the full save and restore all the same.
    {"x87 at 64-bit precision", 0x037F, default_mxcsr_word, every_mxcsr_bit, true},
    {"default", 0x027F, default_mxcsr_word, mxcsr_controls, false},
};

TEST(WindowsFpEnvironment, EveryHostGetsDefaultBitsAndTheWordsItMayRelyOn)
{
    ScratchDir scratch;
    for (const Host& host : hosts) {
        for (const FpCase& c : fp_cases) {
            SCOPED_TRACE(std::string(host.name) + ": " + c.export_name);
            WinPlugin plugin(plugin_of(c.export_name));
            const dur_export_fn f = plugin.bind(c.export_name);
            std::vector<double> plain = reference_with(c.export_name, c.changes);
            std::vector<double> other = plain;
            const double expected = call_stdcall(f, 0, plain.data()).value;

            const std::uint16_t saved_x87 = read_x87_control();
            const std::uint32_t saved_mxcsr = read_mxcsr();
            write_x87_control(host.x87);
            write_mxcsr(host.mxcsr);
            const StdcallResult r = call_stdcall(f, 0, other.data());  // a trap would end the run here
            const std::uint16_t x87_after = read_x87_control();
            const std::uint16_t status_after = read_x87_status();
            const std::uint32_t mxcsr_after = read_mxcsr();
            write_mxcsr(saved_mxcsr);
            write_x87_control(saved_x87);

            EXPECT_EQ(r.stack_shift, 0);
            EXPECT_TRUE(same_double(r.value, expected));
            EXPECT_EQ(x87_after, host.x87);
            if (host.restored) {
                EXPECT_EQ(status_after & 0x3F, 0);  // the host cleared its flags before the call
            }
            EXPECT_EQ(mxcsr_after & host.mxcsr_kept, host.mxcsr & host.mxcsr_kept);
        }
    }
}

}  // namespace
}  // namespace dur::test
