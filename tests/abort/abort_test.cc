/* abort, the board's replacement of the C library's: a crash report with
 * "AbortHandler", then the halt. */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/thread.h"
#include "firmware_test.h"

TEST(Abort, IsACrashWithAbortHandler)
{
    fwtest::boot_core([] {
        VetuThread *t = vetu_thread_alloc_ex(
            "Aborter", 1024, [](void *) -> int32_t { abort(); }, nullptr);
        vetu_thread_start(t);
    });
    fwtest::run_ms(100);
    EXPECT_TRUE(fwtest::halted());
    EXPECT_NE(fwtest::log().find("\r\n\033[0;31m[CRASH][Aborter] AbortHandler\r\n\tr0 : "), std::string::npos)
        << fwtest::log();
    EXPECT_NE(fwtest::log().find("\r\nSystem halted. Connect debugger for more info\r\n\033[0m\r\n"),
              std::string::npos);
}
