#pragma once
// A headless App for tests: no window, fixed frame time, scripted keys and pointer.

#include "platform/app.hpp"

#include <gtest/gtest.h>

#include <memory>

struct HeadlessTest : ::testing::Test {
    tv::platform::HeadlessBackend* backend = nullptr;
    std::unique_ptr<tv::platform::App> app;

    void SetUp() override {
        auto b = std::make_unique<tv::platform::HeadlessBackend>(0.1);
        backend = b.get();
        app = std::make_unique<tv::platform::App>(std::move(b));
    }
    void TearDown() override { app.reset(); }
};
