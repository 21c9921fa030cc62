// SPDX-License-Identifier: MIT
#include "ProviderTest.h"

#include "providers/CodexService.h"
#include "providers/CopilotService.h"
#include "providers/Network.h"
#include "support/Await.h"
#include "support/OutputCapture.h"

#include <QElapsedTimer>

#include <functional>

#include <qcoro/qcorotask.h>

using namespace tallyvue;
using namespace tallyvue::test;
using namespace Qt::StringLiterals;
using Behavior = ScriptedResponse::Behavior;

namespace {

ServiceResult<HttpReply> get(const HttpServer& server, const QByteArray& path,
                             QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return await(httpGet(QUrl(server.origin() + QString::fromUtf8(path)), std::move(headers)));
}

template<typename T>
std::optional<UsageServiceError> failureOf(QCoro::Task<ServiceResult<T>> fetch)
{
    const auto result = await(std::move(fetch));
    return result ? std::nullopt : std::optional(result.error());
}

} // namespace

// Only https, or http to this machine, may replace a service origin; anything else is refused
// with a log line, so a stray variable cannot send a token in clear text.
TEST(ServiceEndpoint, OverrideRules)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "https://api.anthropic.com/api/oauth/usage"}, // set but empty: the compiled-in origin
        {"https://proxy.example", "https://proxy.example/api/oauth/usage"},
        {"https://proxy.example:8443/", "https://proxy.example:8443/api/oauth/usage"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/api/oauth/usage"},
        {"http://127.3.4.5:9000", "http://127.3.4.5:9000/api/oauth/usage"},
        {"http://localhost:9000", "http://localhost:9000/api/oauth/usage"},
        {"http://[::1]:9000", "http://[::1]:9000/api/oauth/usage"},
        {"http://example.com", nullptr},
        {"http://10.0.0.1:9000", nullptr},
        {"ftp://127.0.0.1", nullptr},
        {"file:///tmp/x", nullptr},
        {"127.0.0.1:9000", nullptr},
        {"https://user:secret@proxy.example", nullptr},
        {"https://proxy.example/prefix", nullptr},
        {"https://proxy.example/?q=1", nullptr},
        {"not a url at all", nullptr},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        const ScopedEnv env("TALLYVUE_CLAUDE_API", QByteArray(value));
        OutputCapture output;
        const std::optional<QUrl> url = serviceEndpoint(Service::Claude, u"/api/oauth/usage"_s);
        const QByteArray line = output.text();
        if (expected) {
            ASSERT_TRUE(url);
            EXPECT_EQ(url->toString(), QString::fromUtf8(expected));
            EXPECT_TRUE(line.isEmpty());
        } else {
            EXPECT_FALSE(url);
            EXPECT_TRUE(line.startsWith("[Tallyvue] TALLYVUE_CLAUDE_API refused")) << line.constData();
            EXPECT_FALSE(line.contains("secret"));
        }
    }
}

using HttpGet = ServerTest;

// Transport failures are network errors: a silent server times out; a body over 8 MiB is refused,
// whether announced by Content-Length (without waiting for it) or only noticed while reading, and
// exactly 8 MiB is accepted; a dropped connection, a non-HTTP answer and a closed port fail with the
// transport's own text. A redirect to another origin would hand the token to that host.
TEST_F(HttpGet, TransportFailures)
{
    detail::setTransferTimeout(std::chrono::milliseconds(300));
    const qint64 limit = detail::kMaxBodyBytes;
    ScriptedResponse slow = ScriptedResponse::json(200, "{}");
    slow.delay = std::chrono::milliseconds(60000);
    server.setResponse("/slow", slow);
    ScriptedResponse stall(200, "{", Behavior::Stall);
    stall.contentLength = 100;
    server.setResponse("/stall", stall);
    ScriptedResponse announced(200, "{}", Behavior::Stall);
    announced.contentLength = limit + 1;
    server.setResponse("/announced", announced);
    server.setResponse("/streamed", {200, QByteArray(limit + 1, 'x'), Behavior::CloseDelimited});
    server.setResponse("/exact", {200, QByteArray(limit, 'x')});
    server.setResponse("/close", {200, {}, Behavior::Close});
    server.setResponse("/garbage", {200, "SSH-2.0-OpenSSH\r\n\r\n", Behavior::Raw});
    ScriptedResponse elsewhere(302); // this server under another name is another origin: not followed
    elsewhere.headers = {{"Location", "http://localhost:" + QByteArray::number(server.port()) + "/exact"}};
    server.setResponse("/elsewhere", elsewhere);
    QString closed;
    {
        HttpServer gone; // its port has nobody listening once it is destroyed
        ASSERT_TRUE(gone.start());
        closed = gone.origin();
    }

    const QString timedOut = u"Network error: The request timed out."_s;
    const QString tooLarge = u"Network error: The response is larger than 8 MiB."_s;
    const std::pair<QString, QString> cases[] = {
        {server.origin() + u"/slow"_s, timedOut},
        {server.origin() + u"/stall"_s, timedOut},
        {server.origin() + u"/announced"_s, tooLarge}, // not the timeout: it never sends its body
        {server.origin() + u"/streamed"_s, tooLarge},
        {server.origin() + u"/close"_s, {}},
        {server.origin() + u"/garbage"_s, {}},
        {closed + u"/x"_s, u"Network error: Connection refused"_s},
        {server.origin() + u"/elsewhere"_s, u"Network error: Insecure redirect"_s},
    };
    for (const auto& [url, text] : cases) {
        SCOPED_TRACE(url.toStdString());
        const auto reply = await(httpGet(QUrl(url), {}));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().kind, UsageServiceError::Kind::NetworkError);
        if (text.isEmpty()) {
            EXPECT_FALSE(reply.error().message.isEmpty());
        } else {
            EXPECT_EQ(reply.error().description(), text);
        }
    }
    const auto exact = get(server, "/exact");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->body.size(), limit);
}

// A body sent a byte at a time restarts the transfer timeout with every byte; the request's own
// deadline ends it as a timeout all the same.
TEST_F(HttpGet, DeadlineEndsATrickle)
{
    detail::setTransferTimeout(std::chrono::milliseconds(300));
    detail::setRequestDeadline(std::chrono::milliseconds(1000));
    ScriptedResponse trickle = ScriptedResponse::json(200, QByteArray(100, ' ') + "{}");
    trickle.drip = std::chrono::milliseconds(50); // 5 s in all, never 300 ms without a byte
    server.setResponse("/trickle", trickle);
    QElapsedTimer clock;
    clock.start();
    const auto reply = get(server, "/trickle");
    detail::setRequestDeadline(detail::kDefaultRequestDeadline);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().description(), u"Network error: The request timed out."_s);
    EXPECT_LT(clock.elapsed(), 3000);
}

// A header value with a line break would smuggle extra headers; nothing is sent.
TEST_F(HttpGet, RefusesHeaderInjection)
{
    server.setResponse("/a", ScriptedResponse::json(200, "{}"));
    const auto reply = get(server, "/a", {{"Authorization", "Bearer x\r\nX-Evil: 1"}});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, UsageServiceError::Kind::NetworkError);
    EXPECT_TRUE(server.requests().isEmpty());
}

// Qt files 400, 407 and 418 under error codes of its own; they are still the service's answer.
// Every provider reports each status with its body, and Claude logs the body first.
TEST_F(HttpGet, EveryStatusIsAnAnswer)
{
    writeFile(QDir::homePath() + u"/.codex/auth.json"_s, R"({"tokens":{"access_token":"tok"}})");
    writeFile(QDir::homePath() + u"/.config/github-copilot/apps.json"_s, R"({"app":{"oauth_token":"gho"}})");
    const std::tuple<const char*, std::function<std::optional<UsageServiceError>()>, bool> providers[] = {
        {"/api/oauth/usage", [] { return failureOf(UsageService::fetchUsage(u"t"_s)); }, true},
        {"/backend-api/wham/usage", [] { return failureOf(CodexService::fetchUsage()); }, false},
        {"/copilot_internal/user", [] { return failureOf(CopilotService::fetchUsage()); }, false},
    };
    for (const auto& [path, fetch, logsBody] : providers) {
        for (const int status : {400, 407, 418, 429, 500}) {
            SCOPED_TRACE(std::string(path) + ' ' + std::to_string(status));
            const QByteArray body = R"({"error":"refused )" + QByteArray::number(status) + "\"}";
            server.setResponse(path, ScriptedResponse::json(status, body));
            OutputCapture output;
            const std::optional<UsageServiceError> error = fetch();
            const QByteArray log = output.text();
            ASSERT_TRUE(error);
            EXPECT_EQ(error->description(), u"API returned HTTP %1: %2"_s.arg(status).arg(QString::fromUtf8(body)));
            EXPECT_EQ(log, logsBody ? "[Tallyvue] Raw API Response:\n" + body + '\n' : QByteArray());
        }
    }
    expectRequest(server.requests().constLast(), "/copilot_internal/user",
                  {{"Authorization", "token gho"},
                   {"Accept", "application/vnd.github+json"},
                   {"Editor-Version", "vscode/1.96.0"},
                   {"User-Agent", "GitHubCopilot/1.0.0"}});
}
