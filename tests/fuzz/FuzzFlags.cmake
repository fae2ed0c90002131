# Compiler set-up for the fuzz build: every library the targets link is built with the same
# sanitizers, and the fuzzer's coverage hooks, as the targets themselves.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "VORLANE_FUZZ needs clang 16 or newer (libFuzzer, and the C++20 features "
                      "behind std::expected); configure with -DCMAKE_CXX_COMPILER=clang++-16")
endif()

# GCC 12's <expected> and constexpr <variant> are only offered when __cpp_concepts says 202002L,
# the level that promises conditionally trivial special members. Clang 16 implements those but
# still announces 201907L. Announce the level GCC announces (so the library headers take the
# same paths as in the gcc build), after checking here that what the level stands for really
# works: a clang without it fails this check instead of miscompiling std::expected.
set(VORLANE_CONCEPTS_LEVEL -U__cpp_concepts -D__cpp_concepts=202002L)
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-U__cpp_concepts -D__cpp_concepts=202002L")
check_cxx_source_compiles([=[
#include <expected>
#include <string>
#include <type_traits>
#include <variant>
static_assert(std::is_trivially_destructible_v<std::expected<int, int>>);
static_assert(std::is_trivially_copy_constructible_v<std::expected<int, int>>);
static_assert(!std::is_trivially_destructible_v<std::expected<std::string, int>>);
static_assert(!std::is_trivially_copy_constructible_v<std::expected<int, std::string>>);
static_assert(std::is_trivially_destructible_v<std::variant<int, double>>);
static_assert(!std::is_trivially_destructible_v<std::variant<int, std::string>>);
int main()
{
    std::expected<std::string, int> value = std::string(40, 'x');
    std::expected<std::string, int> error = std::unexpected(3);
    error = value;
    return error->size() == 40 ? 0 : 1;
}
]=] VORLANE_CONDITIONALLY_TRIVIAL_MEMBERS)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT VORLANE_CONDITIONALLY_TRIVIAL_MEMBERS)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} cannot compile libstdc++'s std::expected; use clang 16 or newer")
endif()

# QCoro's set-up asks clang for the old coroutines TS; C++23 has coroutines built in.
string(REPLACE "-fcoroutines-ts" "" CMAKE_CXX_FLAGS "${CMAKE_CXX_FLAGS}")

add_compile_options(${VORLANE_CONCEPTS_LEVEL}
  -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
