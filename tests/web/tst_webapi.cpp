#include "service/LiveFixture.h"
#include "web/ReplyLimits.h"

#include <QJsonArray>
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
    void initTestCase()
    {
        m_log = std::make_unique<LogCapture>();
        m_live = std::make_unique<LiveFixture>();
    }
    void init()
    {
        m_live->service->shutDown();
        m_live->restart();
    }
    void cleanupTestCase();

    void addressComesFromTheEnvironment_data();
    void addressComesFromTheEnvironment();
    void loginAndIdentity();
    void secondLoginWins();
    void everyRequestEndsOnce_data();
    void everyRequestEndsOnce();
    void deletedReplyIsSilentAndTheRequestStillArrives();
    void untrustedCertificateIsRefused();
    void requestsHaveTheExactShape();
    void pingBodyIsExact();

private:
    std::unique_ptr<LogCapture> m_log;
    std::unique_ptr<LiveFixture> m_live;
};

void TestWebApi::cleanupTestCase()
{
    for (const QString& secret : { m_live->account.password, m_live->account.token, u"hunter2"_s })
        QVERIFY2(!LogCapture::text().contains(secret), qPrintable(secret));
    QVERIFY(LogCapture::text().contains(u"[WebApi] POST QUrl"_s));
}

void TestWebApi::addressComesFromTheEnvironment_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("url");
    const QString built = u"https://podiumcast.example:443/x"_s;
    QTest::newRow("unset") << QByteArray() << built;
    QTest::newRow("https without port")
        << QByteArray("https://a.example") << u"https://a.example:443/x"_s;
    QTest::newRow("http, path ignored")
        << QByteArray("http://a.example/deep") << u"http://a.example:80/x"_s;
    QTest::newRow("IPv6") << QByteArray("https://[::1]:8443") << u"https://[::1]:8443/x"_s;
    QTest::newRow("other scheme") << QByteArray("ftp://u:hunter2@a.example") << built;
    QTest::newRow("no scheme") << QByteArray("a.example:8443") << built;
    QTest::newRow("no host") << QByteArray("https://:8443") << built;
    QTest::newRow("user information dropped")
        << QByteArray("https://u:hunter2@a.example:1") << u"https://a.example:1/x"_s;
}

void TestWebApi::addressComesFromTheEnvironment()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, url);
    qputenv("PODIUMCAST_SERVICE_URL", variable);
    const OwnWebApi api;
    qputenv("PODIUMCAST_SERVICE_URL", m_live->url());
    const QNetworkRequest request = api.createRequest(u"/x"_s);
    QCOMPARE(request.url().toString(), url);
    QCOMPARE(request.rawHeaderList(), QList<QByteArray>{ "Content-Type" });
    QCOMPARE(request.transferTimeout(), 30000);
}

void TestWebApi::loginAndIdentity()
{
    OwnWebApi api;
    QSignalSpy loggedIn(&api, &WebApi::property_loggedInChanged);
    QSignalSpy successful(&api, &WebApi::loginSuccessful);
    QSignalSpy failed(&api, &WebApi::loginFailed);

    api.login(m_live->account.email, u"hunter2"_s);
    QVERIFY(failed.wait());
    api.login(m_live->account.email, m_live->account.password);
    QVERIFY(successful.wait());
    QCOMPARE(loggedIn, (QList<QVariantList>{ { false }, { false }, { true } }));
    // The bytes that went over the wire, not the record, which hides the password.
    QCOMPARE(QJsonDocument::fromJson(m_live->service->requests().last().body).object(),
        (QJsonObject{ { u"user_email"_s, m_live->account.email },
            { u"user_password"_s, m_live->account.password },
            { u"recording_app_version"_s, u"130"_s } }));

    const auto sentKeys = [&] {
        api.post(api.createRequest(QLatin1StringView(anyPath)), {});
        QSignalSpy received(m_live->service.get(), &HttpTestServer::requestReceived);
        received.wait();
        return m_live->service->requests().last().json.keys();
    };
    QCOMPARE(
        sentKeys(), (QStringList{ u"recording_app_version"_s, u"user_email"_s, u"user_token"_s }));
    // An answer without a token counts as logged in, but leaves no identity to send.
    m_live->service->setFault(
        QLatin1StringView(TestService::loginPath), HttpTestServer::Fault::NotJson);
    api.login(m_live->account.email, m_live->account.password);
    QVERIFY(successful.wait());
    QVERIFY(api.loggedIn());
    QCOMPARE(sentKeys(), QStringList{ u"recording_app_version"_s });
    QTRY_VERIFY(api.requestsInFlight() == 0);
}

void TestWebApi::secondLoginWins()
{
    OwnWebApi api;
    QSignalSpy successful(&api, &WebApi::loginSuccessful);
    QSignalSpy failed(&api, &WebApi::loginFailed);
    m_live->service->setFault(
        QLatin1StringView(TestService::loginPath), HttpTestServer::Fault::Late, 1);
    QPointer<WebApiReply> first = api.login(m_live->account.email, u"hunter2"_s);
    api.login(m_live->account.email, m_live->account.password);
    QVERIFY(successful.wait());
    QTRY_VERIFY(!first); // answered with 401 by then
    QCOMPARE(failed.size(), 0);
    QVERIFY(api.loggedIn());
}

void TestWebApi::everyRequestEndsOnce_data()
{
    using Fault = HttpTestServer::Fault;
    QTest::addColumn<HttpTestServer::Fault>("fault");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // "message" of the JSON body, seen inside the handler
    QTest::addColumn<QString>("text"); // what errorString() must contain
    const auto row = [](const char* name, Fault fault, QNetworkReply::NetworkError code,
                         const char* message = "", const char* text = "") {
        QTest::newRow(name) << fault << int(code) << QString::fromLatin1(message)
                            << QString::fromLatin1(text);
    };
    row("refused by the service itself", Fault::None, QNetworkReply::AuthenticationRequiredError,
        "wrong identity");
    row("not JSON", Fault::NotJson, QNetworkReply::NoError);
    row("401", Fault::Unauthorized, QNetworkReply::AuthenticationRequiredError);
    row("422", Fault::Unprocessable, QNetworkReply::UnknownContentError, "Not this stream.");
    row("500 without body", Fault::ServerError, QNetworkReply::InternalServerError);
    row("500 with body", Fault::ServerErrorJson, QNetworkReply::InternalServerError,
        "Out of coffee.");
    row("50 MB", Fault::Huge, QNetworkReply::OperationCanceledError, "", "too large");
    row("hang", Fault::Hang, QNetworkReply::OperationCanceledError, "", "in time");
    row("trickle", Fault::Trickle, QNetworkReply::OperationCanceledError, "", "in time");
    row("reset in the middle", Fault::Reset, QNetworkReply::RemoteHostClosedError);
    row("redirect", Fault::Redirect, QNetworkReply::TooManyRedirectsError);
    row("late", Fault::Late, QNetworkReply::AuthenticationRequiredError, "wrong identity");
}

void TestWebApi::everyRequestEndsOnce()
{
    QFETCH(HttpTestServer::Fault, fault);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);
    OwnWebApi api;
    api.setTimeLimits(700ms, 1000ms);
    m_live->service->setFault(QLatin1StringView(anyPath), fault);
    m_live->service->setRedirectTarget(m_live->url() + "/elsewhere");

    const QPointer<WebApiReply> reply = api.post(api.createRequest(QLatin1StringView(anyPath)), {});
    QStringList outcomes;
    QJsonObject json;
    qsizetype size = -1;
    QString words;
    const auto note = [&](const QString& outcome) {
        outcomes += outcome;
        json = reply->jsonResponse();
        size = reply->response().size();
        words = reply->errorString();
    };
    connect(reply, &WebApiReply::finished, this, [&] { note(u"finished"_s); });
    connect(reply, &WebApiReply::error, this,
        [&](QNetworkReply::NetworkError error) { note(u"error %1"_s.arg(int(error))); });
    QTRY_VERIFY_WITH_TIMEOUT(!reply, 10000);

    QCOMPARE(outcomes, QStringList(code == 0 ? u"finished"_s : u"error %1"_s.arg(code)));
    QCOMPARE(json.value("message"_L1).toString(), message);
    QVERIFY2(words.contains(text), qPrintable(words));
    QVERIFY(size <= ReplyLimits::maxBodySize + 1);
    // The QNetworkReply is gone too, and a redirect was not followed.
    QTRY_VERIFY(api.requestsInFlight() == 0);
    QCOMPARE(m_live->service->requestsTo(u"/elsewhere"_s).size(), 0);
    if (fault == HttpTestServer::Fault::Huge)
        QTRY_COMPARE(m_live->service->disconnectedEarly(), 1);
}

void TestWebApi::deletedReplyIsSilentAndTheRequestStillArrives()
{
    OwnWebApi api;
    WebApiReply* reply = api.post(api.createRequest(QLatin1StringView(anyPath)), {});
    QSignalSpy finished(reply, &WebApiReply::finished);
    QSignalSpy error(reply, &WebApiReply::error);
    QSignalSpy received(m_live->service.get(), &HttpTestServer::requestReceived);
    delete reply;
    QVERIFY(received.wait());
    QTRY_VERIFY(api.requestsInFlight() == 0);
    QCOMPARE(finished.size() + error.size(), 0);
}

void TestWebApi::untrustedCertificateIsRefused()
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

void TestWebApi::requestsHaveTheExactShape()
{
    QVERIFY(m_live->login());
    WebApi* api = WebApi::instance();
    QStringList results;
    const auto run = [&](WebApiReply* reply) {
        QJsonObject json;
        connect(
            reply, &WebApiReply::finished, this, [&json, reply] { json = reply->jsonResponse(); });
        connect(reply, &WebApiReply::error, this, [&](QNetworkReply::NetworkError error) {
            results += u"%1"_s.arg(error) + reply->jsonResponse().value("message"_L1).toString();
        });
        QSignalSpy gone(reply, &QObject::destroyed);
        gone.wait();
        return json;
    };
    // The service compares every key and type; the joined stream shows that the id is sent.
    m_live->service->addStream(u"talk-7"_s, u"Talk"_s, 4);
    const QJsonObject own = run(api->createLiveStream(u"Ünicode \"x\""_s, false, QString()));
    QVERIFY(!m_live->service->requests()
                 .last()
                 .json.value("presentation_stream"_L1)
                 .toObject()
                 .contains("presentation_id"_L1));
    const QJsonObject joined = run(api->createLiveStream(u"t"_s, true, u"talk-7"_s));
    QCOMPARE(joined.value("presentation"_L1).toObject().value("title"_L1).toString(), u"Talk"_s);
    const QJsonObject stream = joined.value("presentation_stream"_L1).toObject();
    QCOMPARE(stream.value("current_slide_version"_L1).toInt(), 4);
    run(api->sendLiveStreamSlideInfo(stream.value("id"_L1).toInteger(), 4,
        stream.value("app_start"_L1).toInteger(), 1, 5'000'000'000, u"slides"_s,
        u"streams/talk-7/v4/slide_1.png"_s));
    const QJsonObject slide
        = m_live->service->requests().last().json.value("presentation_stream_slide"_L1).toObject();
    QCOMPARE(slide.value("timestamp"_L1).toInteger(), 5'000'000'000);
    run(api->sendPingData(u"talk-7"_s, 4, stream.value("app_start"_L1).toInteger(), {}, {}));
    QCOMPARE(results, QStringList());
    QCOMPARE(m_live->service->problems(), QStringList());
    QCOMPARE(m_live->service->requests().size(), 5);
}

void TestWebApi::pingBodyIsExact()
{
    OwnWebApi api;
    WebApi::RecordingAppPingData app;
    app.name = u"Podiumcast Recorder"_s;
    app.version = u"130"_s;
    app.startedAt = QDateTime::fromString(u"2026-01-31T15:45:02Z"_s, Qt::ISODate);
    app.errorMessages = QStringList{ u"a"_s, u"b"_s };
    app.slidesSource = u"Screens"_s;
    app.useNativeSlideSourceResolution = true;
    app.slidesSourceWidth = 1;
    app.slidesSourceHeight = 2;
    app.audioSource = u"Mic"_s;
    app.audioChannels = 3;
    app.slidesFrozen = true;
    app.resolutions = QStringList{ u"1920x1080"_s, u"1280x720"_s };
    app.capturedCount = 4;
    app.savedCount = 5;
    app.toUploadCount = 6;
    app.uploadedCount = 7;
    app.uploadFailedCount = 8;
    app.webSuccessCount = 9;
    app.webFailedCount = 10;
    app.webSuccessForLastSlide = true;
    app.webErrorForLastSlide = u"401 [x]"_s;
    WebApi::VMixPingData vMix;
    vMix.pollingEndpoint = u"http://127.0.0.1:8088/api/"_s;
    vMix.pollingInterval = 5000;
    vMix.lastPollAt = QDateTime::fromString(u"2026-01-31T15:45:03Z"_s, Qt::ISODate);
    vMix.xml = u"<vmix>ü</vmix>"_s;
    QSignalSpy received(m_live->service.get(), &HttpTestServer::requestReceived);
    api.sendPingData(u"77"_s, 2, 1'700'000'000'000, app, vMix);
    QVERIFY(received.wait());
    const QByteArray expected
        = R"({"presentation_stream_ping_data":{"presentation_id":"77",)"
          R"("presentation_stream_start":1700000000000,"presentation_stream_version":2,)"
          R"("recording_app":{"name":"Podiumcast Recorder","recording":{"audio_channels":3,)"
          R"("audio_source":"Mic","error_messages":["a","b"],"slides_frozen":true,)"
          R"("slides_source":"Screens","slides_source_height":2,"slides_source_width":1,)"
          R"("slides_stats":{"captured_count":4,"resolutions":["1920x1080","1280x720"],)"
          R"("saved_count":5,"to_upload_count":6,"upload_failed_count":8,"uploaded_count":7,)"
          R"("web_error_for_last_slide":"401 [x]","web_failed_count":10,"web_success_count":9,)"
          R"("web_success_for_last_slide":true},"started_at":"2026-01-31T15:45:02Z",)"
          R"("use_native_slide_source_resolution":true},"version":"130"},)"
          R"("vmix":{"last_poll_at":"2026-01-31T15:45:03Z","last_poll_success_at":"",)"
          R"("polling_enabled":false,"polling_endpoint":"http://127.0.0.1:8088/api/",)"
          R"("polling_interval":5000,"polling_last_error":"","xml":"<vmix>ü</vmix>"}},)"
          R"("recording_app_version":"130"})";
    QCOMPARE(m_live->service->requests().last().body, expected);
    QTRY_VERIFY(api.requestsInFlight() == 0);
}

QTEST_GUILESS_MAIN(TestWebApi)
#include "tst_webapi.moc"
