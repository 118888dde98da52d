// The configuration thread of run(): its name, its stack, and the fatal messages it hands back.

#include <pthread.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <variant>

#include "config_thread.hpp"
#include "fatal.hpp"

namespace corvessa {
namespace {

TEST(ConfigThread, BuildsOnANamedThreadWithAnEightMebibyteStack) {
    const auto caller = std::this_thread::get_id();
    std::thread::id builder_thread;
    std::string name;
    std::size_t stack_bytes = 0;

    // The lambda writes the caller's locals from the other thread. They can be read afterwards
    // because the call returns only when the build has finished.
    auto outcome = build_on_config_thread([&] {
        builder_thread = std::this_thread::get_id();
        // Linux limits a thread name to 15 characters and a terminating zero. "config-builder" has
        // 14, so it fits without being cut.
        char buffer[16] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        pthread_attr_t attributes;
        // If the attributes cannot be read, stack_bytes stays 0 and the size check below fails.
        // After a successful read they have to be destroyed again.
        if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
            pthread_attr_getstacksize(&attributes, &stack_bytes);
            pthread_attr_destroy(&attributes);
        }
        webshell::Config config;
        config.identity.product_name = "built there";
        return config;
    });

    ASSERT_TRUE(std::holds_alternative<webshell::Config>(outcome));
    EXPECT_EQ(std::get<webshell::Config>(outcome).identity.product_name, "built there");
    EXPECT_NE(builder_thread, caller);
    EXPECT_EQ(name, "config-builder");
    // 8 * 1024 * 1024 bytes.
    EXPECT_EQ(stack_bytes, 8'388'608u);
}

TEST(ConfigThread, AFailedBuildComesBackAsTheFatalMessage) {
    // Both exception types get the same prefix. They have to be caught on the configuration thread
    // itself, since an exception leaving a thread's function would end the program.
    const struct {
        const char* what;
        std::function<webshell::Config()> build;
        std::string expected;
    } cases[] = {
        {"fatal error",
         []() -> webshell::Config { throw FatalError("version \"x\" is not a semantic version"); },
         "building the configuration failed: version \"x\" is not a semantic version"},
        {"other exception", []() -> webshell::Config { throw std::runtime_error("out of luck"); },
         "building the configuration failed: out of luck"},
    };
    for (const auto& c : cases) {
        const auto outcome = build_on_config_thread(c.build);
        ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << c.what;
        EXPECT_EQ(std::get<std::string>(outcome), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace corvessa
