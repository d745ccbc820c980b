/*
 * Tests build paths and FSSpecs from one ScratchFolder, whose directory lives exactly as long as
 * the object. The free functions go around the streams under test, so a fault there cannot hide
 * itself.
 */
#pragma once
// A scratch folder per test, and whole-file reads and writes for checking
// the bytes that the streams leave on disk.
#include "Platform/Toolbox/Files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

class ScratchFolder {
public:
    ScratchFolder()
    {
        // mkdtemp overwrites the X characters in place, so it needs a writable buffer, and templ
        // then holds the real path.
        std::string templ = (std::filesystem::temp_directory_path() / "qy-stream-test-XXXXXX").string();
        char* made = ::mkdtemp(templ.data());
        EXPECT_NE(made, nullptr);
        fPath = templ;
    }
    ~ScratchFolder()
    {
        // The error_code overloads keep a failed cleanup from throwing out of the destructor.
        std::error_code ec;
        // Owner rights come back first, since a folder made read-only could not be emptied.
        std::filesystem::permissions(fPath, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(fPath, ec);
    }
    const std::string& Path() const { return fPath; }
    std::string File(const std::string& name) const { return fPath + "/" + name; }
    FSSpec Spec(const std::string& name) const
    {
        FSSpec spec;
        FSPathMakeFSSpec(File(name), &spec);
        return spec;
    }
    FSSpec FolderSpec() const
    {
        FSSpec spec;
        FSPathMakeFSSpec(fPath, &spec);
        return spec;
    }
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(fPath))
            names.push_back(entry.path().filename().string());
        // Directory order is unspecified; sorting makes results comparable.
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::string fPath;
};

inline Bytes ReadFileBytes(const std::string& path)
{
    // A file that cannot be opened reads as empty.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes BytesOf(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}
