/*
 * Gives the tests of a suite one running HTTPS server and puts it back into the same working state
 * before each of them. The server starts once per suite; each test then begins with no recorded
 * requests, an empty file folder and the standard routes, which it may replace for its own case.
 * Clients reach the server through the settings built here, which carry its host and its
 * certificate file. When the server cannot start, the tests are skipped with the reason kept from
 * the start.
 */
#pragma once
#include "online/HttpClient.h"
#include "platform/tests/HttpsStub.h"
#include "online/WebApi.h"

#include <QDir>
#include <gtest/gtest.h>

// One HTTPS stub shared by a suite, standing in for the maker's web server with its file
// endpoints below files/ of the stub's folder.
class OnlineStub : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QString why;
        stub_ = vort::test::HttpsStub::start(&why).release();
        reason_ = why;
    }
    static void TearDownTestSuite() {
        delete stub_;
        stub_ = nullptr;
    }
    void SetUp() override {
        // The skip leaves this function alone, so a derived SetUp must check IsSkipped() before it
        // uses the stub.
        if (!stub_)
            GTEST_SKIP() << reason_.toStdString();
        stub_->clearRoutes();
        stub_->clearRequests();
        // Files left by the previous test would otherwise still be served to the next one.
        QDir(files()).removeRecursively();
        QDir().mkpath(files());
        serveFiles();
    }
    // The working server: uploads stored, files served, pictures deleted, reachability answered.
    void serveFiles() {
        vort::test::HttpsStub::Route up;
        up.uploadRoot = files();
        stub_->route(vort::online::paths::postCashbase, up);
        vort::test::HttpsStub::Route del;
        del.deleteRoot = files();
        stub_->route(vort::online::paths::deleteFile, del);
        vort::test::HttpsStub::Route get;
        get.serveRoot = files();
        stub_->route(vort::online::paths::baseRoot + QStringLiteral("*"), get);
        stub_->route(vort::online::paths::testInternet, 200, "1");
    }
    static QString files() { return stub_->dir() + QStringLiteral("/files"); }
    static vort::test::HttpsStub& stub() { return *stub_; }
    static vort::online::HttpSettings http(long answerMs = 5000) {
        vort::online::HttpSettings s;
        s.host = stub_->host();
        s.caFile = stub_->caFile();
        // The connection gets at most 5 seconds and never longer than the answer: 200 gives 200
        // for both, 20000 gives 5000 and 20000.
        s.connectTimeoutMs = std::min(5000L, answerMs);
        s.answerTimeoutMs = answerMs;
        return s;
    }

private:
    static inline vort::test::HttpsStub* stub_ = nullptr;
    static inline QString reason_;
};
