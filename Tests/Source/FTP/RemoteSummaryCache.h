#pragma once
// A disk cache of its own in a temporary folder, made the application's for
// the object's life: where summaries of remote files are written.
#include "Source/Data/FTP/QyntelCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

class ScopedRemoteSummaryCache {
public:
    explicit ScopedRemoteSummaryCache(const char* inPrefix)
        : mDir(std::filesystem::path(testing::TempDir()) / (inPrefix + std::to_string(::getpid())))
    {
        std::filesystem::remove_all(mDir);
        std::filesystem::create_directories(mDir);
        FSSpec folder{};
        FSPathMakeFSSpec(mDir.string(), &folder);
        mCache = std::make_unique<QyntelCache>(folder);
        mSaved = qyCacheMgr;
        qyCacheMgr = mCache.get();
    }
    ~ScopedRemoteSummaryCache()
    {
        qyCacheMgr = mSaved;
        mCache.reset();
        std::filesystem::remove_all(mDir);
    }
    ScopedRemoteSummaryCache(const ScopedRemoteSummaryCache&) = delete;
    ScopedRemoteSummaryCache& operator=(const ScopedRemoteSummaryCache&) = delete;

    std::filesystem::path Folder() const { return FSSpecPath(mCache->GetCacheSpec()); }

private:
    std::filesystem::path mDir;
    std::unique_ptr<QyntelCache> mCache;
    QyntelCache* mSaved = nullptr;
};
