// Fixture paths and scratch files for the tests of every area.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The checkout's top folder and the build tree as the test programs name them: under Wine the
// checkout through the Z: drive and the build tree as the Unix path. Only test_support.cpp is
// compiled with them, so that no other test object depends on where the checkout lies and a
// compiler cache serves every clone.
const std::string& test_source_dir();
const std::string& test_binary_dir();

#ifdef _WIN32
// A path of those (UTF-8) as the wide-character calls take it.
std::wstring widen(const std::string& utf8);

// Starts a program of the machine under Wine (a Unix program such as Z:\usr\bin\gs) with
// `command_line`, and `application` as CreateProcessW's first argument when it is not empty;
// false when it did not start. Nothing can wait for it or read its exit code: Wine hands back no
// process handle for a Unix program.
bool start_unix_program(const std::wstring& application, std::wstring command_line);
#endif

// Path of a file under tests/data.
std::u16string fixture_path(const std::string& relative);

// A fresh path in the scratch folder of this test run (the file does not exist yet).
std::u16string scratch_path(const std::string& name);

bool write_bytes(const std::u16string& path, const std::vector<uint8_t>& bytes);
bool read_bytes(const std::u16string& path, std::vector<uint8_t>* bytes);
