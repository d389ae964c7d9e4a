/*
 * Checks that the local address comes out as bare IPv4 text, and as loopback when no route exists.
 * The second case runs in a forked child, which sends its result back through a pipe.
 */
#include "common/local_address.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

bool IsDottedQuad(const std::string& text)
{
    in_addr address{};
    return ::inet_pton(AF_INET, text.c_str(), &address) == 1;
}

TEST(LocalAddress, IsAPlainDottedQuad)
{
    const std::string address = GetLocalAddress();
    EXPECT_TRUE(IsDottedQuad(address)) << address;
    EXPECT_EQ(address.find_first_of(":/\r\n "), std::string::npos) << address;
}

// In a network namespace of its own a process has no route at all.
TEST(LocalAddress, WithoutARouteIsLoopback)
{
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Done in the child, so the test process keeps its own network.
        if (::unshare(CLONE_NEWNET) != 0) {
            ::_exit(2);
        }
        const std::string address = GetLocalAddress();
        const bool written = ::write(result[1], address.data(), address.size()) == static_cast<ssize_t>(address.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(result[1]);
    char buffer[64] = {};
    // The parent has closed its write end by now; otherwise this read would block forever if the
    // child exited without writing.
    const ssize_t length = ::read(result[0], buffer, sizeof(buffer) - 1);
    ::close(result[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Checked before the length, because a child without permission writes nothing.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
        GTEST_SKIP() << "no permission to make a network namespace";
    }
    ASSERT_GT(length, 0);
    EXPECT_EQ(std::string(buffer, static_cast<std::size_t>(length)), "127.0.0.1");
}

}  // namespace
