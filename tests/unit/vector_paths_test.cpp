// Which vector code the report's scans and the FFT may choose at run time:
// the wide kernels only on 64-bit x86 outside Windows. The Windows builds
// (whose compiler does not align the stack for 32-byte values spilled in a
// function of its own target) and the 32-bit ones keep to the portable
// code, whatever the processor has.
#include <gtest/gtest.h>

#include <vector>

#include "candidate_blocks.h"
#include "fft.h"

namespace {

#if defined(__x86_64__) && !defined(_WIN32)
constexpr bool kWideKernelsAllowed = true;
#else
constexpr bool kWideKernelsAllowed = false;
#endif

}  // namespace

TEST(VectorPaths, WideKernelsOnlyWhereTheBuildAllowsThem) {
    const std::vector<BlockFinder> finders = block_finders_here();
    const std::vector<FftKernel> kernels = fft_kernels_here();
    ASSERT_FALSE(finders.empty());
    ASSERT_FALSE(kernels.empty());
    EXPECT_EQ(finders.front(), BlockFinder::kPortable);
    EXPECT_EQ(kernels.front(), FftKernel::kPortable);
    if (!kWideKernelsAllowed) {
        EXPECT_EQ(finders, std::vector<BlockFinder>{BlockFinder::kPortable});
        EXPECT_EQ(kernels, std::vector<FftKernel>{FftKernel::kPortable});
        EXPECT_EQ(widest_block_finder(), BlockFinder::kPortable);
        FftPlan plan;
        plan_fft(plan, 1024);
        EXPECT_EQ(plan.kernel, FftKernel::kPortable);
        return;
    }
#if defined(__x86_64__) && defined(__GNUC__)
    // where they are allowed, each is offered exactly when the processor has it
    const bool avx2 = __builtin_cpu_supports("avx2");
    EXPECT_EQ(finders.size() > 1 && finders[1] == BlockFinder::kAvx2, avx2);
    EXPECT_EQ(kernels.size() > 1 && kernels[1] == FftKernel::kAvx2,
              avx2 && __builtin_cpu_supports("fma"));
    EXPECT_EQ(widest_block_finder(), finders.back());
#endif
}
