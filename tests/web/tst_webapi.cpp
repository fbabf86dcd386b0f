#include "web/LiveFixture.h"
#include "web/ReplyLimits.h"
#include "web/StreamReply.h"

#include <QJsonDocument>
#include <QPointer>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

/// A client of its own beside the process-wide one.
struct OwnWebApi : WebApi
{
    OwnWebApi() = default;
    using WebApi::requestsInFlight;
    using WebApi::setTimeLimits;
};

const auto anyPath = TestService::slidesPath;

} // namespace

class TestWebApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_live = std::make_unique<LiveFixture>(); }
    void init()
    {
        m_live->service->shutDown();
        m_live->restart();
    }

    void addressComesFromTheEnvironment()
    {
        const QString built = u"https://podiumcast.example:443/x"_s;
        const std::pair<const char*, QString> addresses[]
            = { { "", built }, { "http://a.example/deep", u"http://a.example:80/x"_s },
                  { "https://[::1]:8443", u"https://[::1]:8443/x"_s },
                  { "ftp://u:hunter2@a.example", built }, { "a.example:8443", built },
                  { "https://:8443", built },
                  { "https://u:hunter2@a.example:1", u"https://a.example:1/x"_s } };
        for (const auto& [variable, url] : addresses) {
            qputenv("PODIUMCAST_SERVICE_URL", variable);
            const OwnWebApi api;
            qputenv("PODIUMCAST_SERVICE_URL", m_live->url());
            const QNetworkRequest request = api.createRequest(u"/x"_s);
            QCOMPARE(request.url().toString(), url);
            QCOMPARE(request.transferTimeout(), 30000);
        }
    }

    void loginAndIdentity()
    {
        OwnWebApi api;
        QSignalSpy successful(&api, &WebApi::loginSuccessful);
        QSignalSpy failed(&api, &WebApi::loginFailed);
        api.login(m_live->account.email, u"hunter2"_s);
        QVERIFY(failed.wait());
        QVERIFY(!api.loggedIn());
        // An answer without a token counts as logged in, but leaves no identity to send.
        m_live->service->setFault(
            QLatin1StringView(TestService::loginPath), HttpTestServer::Fault::NotJson);
        api.login(m_live->account.email, m_live->account.password);
        QVERIFY(successful.wait());
        QVERIFY(api.loggedIn());
        api.post(api.createRequest(QLatin1StringView(anyPath)), {});
        QTRY_VERIFY(api.requestsInFlight() == 0);
        QCOMPARE(m_live->service->requests().last().json.keys(),
            QStringList{ u"recording_app_version"_s });
    }

    void everyRequestEndsOnce_data()
    {
        using Fault = HttpTestServer::Fault;
        QTest::addColumn<HttpTestServer::Fault>("fault");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text"); // what errorString() must contain
        const auto row = [](const char* name, Fault fault, QNetworkReply::NetworkError code,
                             const char* text = "") {
            QTest::newRow(name) << fault << int(code) << QString::fromLatin1(text);
        };
        row("refused by the service itself", Fault::None,
            QNetworkReply::AuthenticationRequiredError);
        row("500 without body", Fault::ServerError, QNetworkReply::InternalServerError);
        row("50 MB", Fault::Huge, QNetworkReply::OperationCanceledError, "too large");
        row("hang", Fault::Hang, QNetworkReply::OperationCanceledError, "in time");
        row("trickle", Fault::Trickle, QNetworkReply::OperationCanceledError, "in time");
        row("reset in the middle", Fault::Reset, QNetworkReply::RemoteHostClosedError);
        row("redirect", Fault::Redirect, QNetworkReply::TooManyRedirectsError);
    }

    void everyRequestEndsOnce()
    {
        QFETCH(HttpTestServer::Fault, fault);
        QFETCH(int, code);
        QFETCH(QString, text);
        OwnWebApi api;
        // Short only where an answer never ends: elsewhere a busy machine must not cut one off.
        if (text == "in time"_L1)
            api.setTimeLimits(700ms, 1000ms);
        m_live->service->setFault(QLatin1StringView(anyPath), fault);
        m_live->service->setRedirectTarget(m_live->url() + "/elsewhere");

        const QPointer<WebApiReply> reply
            = api.post(api.createRequest(QLatin1StringView(anyPath)), {});
        QStringList outcomes;
        qsizetype size = 0;
        connect(reply, &WebApiReply::finished, this, [&] { outcomes += u"finished"_s; });
        connect(reply, &WebApiReply::error, this, [&](QNetworkReply::NetworkError error) {
            outcomes += u"%1 %2"_s.arg(int(error)).arg(reply->errorString());
            size = reply->response().size();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!reply, 10000);

        QCOMPARE(outcomes.size(), 1);
        QVERIFY2(outcomes.first().startsWith(u"%1 "_s.arg(code)), qPrintable(outcomes.first()));
        QVERIFY2(outcomes.first().contains(text), qPrintable(outcomes.first()));
        QVERIFY(size <= ReplyLimits::maxBodySize + 1);
        // The QNetworkReply is gone too, and a redirect was not followed.
        QTRY_VERIFY(api.requestsInFlight() == 0);
        QCOMPARE(m_live->service->requestsTo(u"/elsewhere"_s).size(), 0);
        if (fault == HttpTestServer::Fault::Huge)
            QTRY_COMPARE(m_live->service->disconnectedEarly(), 1);
    }

    void untrustedCertificateIsRefused()
    {
        const QSslConfiguration trusting = QSslConfiguration::defaultConfiguration();
        QSslConfiguration strict = trusting;
        strict.setCaCertificates({});
        QSslConfiguration::setDefaultConfiguration(strict);
        {
            OwnWebApi api;
            QSignalSpy failed(&api, &WebApi::loginFailed);
            WebApiReply* reply = api.login(m_live->account.email, m_live->account.password);
            QSignalSpy error(reply, &WebApiReply::error);
            const bool refused = failed.wait();
            QSslConfiguration::setDefaultConfiguration(trusting);
            QVERIFY(refused);
            QCOMPARE(error.value(0).value(0).value<QNetworkReply::NetworkError>(),
                QNetworkReply::SslHandshakeFailedError);
        }
        QCOMPARE(m_live->service->requests().size(), 0); // not a byte of the login left
    }

    void oddRepliesAreEmpty()
    {
        for (const QByteArray& json :
            { R"({"x":0})"_ba, R"({"presentation":[1],"upload":{"bucket":7,
        "prefix":null,"credentials":"none"},"presentation_stream":{"id":"5","app_start":{},
        "current_slide_version":1.5}})"_ba }) {
            const StreamReply reply = StreamReply::read(QJsonDocument::fromJson(json).object());
            const LiveStreamUploaderConfig& uploader = reply.uploader;
            QCOMPARE(reply.presentationTitle + uploader.presentationId + uploader.bucket
                    + uploader.prefix + uploader.accessKeyId + uploader.secretAccessKey
                    + uploader.sessionToken,
                QString());
            QCOMPARE(uploader.presentationStreamId + uploader.presentationStreamStart
                    + uploader.presentationStreamVersion,
                0);
        }
    }

private:
    std::unique_ptr<LiveFixture> m_live;
};

QTEST_GUILESS_MAIN(TestWebApi)
#include "tst_webapi.moc"
