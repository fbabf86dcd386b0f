#include "web/LiveFixture.h"
#include "web/VMixApiPoller.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Fault = HttpTestServer::Fault;

namespace {

struct QuickPoller : VMixApiPoller
{
    QuickPoller() { setTimeLimit(900ms); }
};

const auto path = u"/api/"_s;

} // namespace

class TestVMixApiPoller : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_switcher = std::make_unique<TestSwitcher>();
        QVERIFY(m_switcher->listenPlain());
        m_endpoint = u"http://127.0.0.1:%1/api/"_s.arg(m_switcher->port());
    }
    void hangsThenPollsOnAndStopForgets()
    {
        QuickPoller poller;
        QSignalSpy errors(&poller, &VMixApiPoller::pollingError);
        m_switcher->setFault(path, Fault::Hang); // each time: Qt repeats some requests by itself
        poller.start(m_endpoint, 0); // not in a tight loop: the time limit comes before the third
        QVERIFY(errors.wait());
        QVERIFY(m_switcher->requests().size() <= 2); // what hangs is not buried in requests
        m_switcher->setFault(path, Fault::None);
        QTRY_VERIFY(poller.xml().contains(u"<title>Übergang</title>"_s));
        QCOMPARE(poller.lastError(), errors.at(0).at(0).toString()); // stays
        poller.stop();
        QCOMPARE(poller.xml() + poller.lastError(), QString());
    }

    void addressesThatAreNotPolled()
    {
        for (const QString& endpoint :
            { u"file:///etc/hostname"_s, u"127.0.0.1:8088/api/"_s, QString() }) {
            VMixApiPoller poller;
            poller.start(endpoint, 5000);
            QVERIFY2(poller.lastError().contains(u"http://"_s), qPrintable(endpoint));
        }
    }

    void redirectsToOthersAreNotFollowed()
    {
        TestSwitcher other;
        QVERIFY(other.listenPlain());
        m_switcher->setRedirectTarget(
            "http://127.0.0.1:" + QByteArray::number(other.port()) + "/api/");
        m_switcher->setFault(path, Fault::Redirect);
        VMixApiPoller poller;
        QSignalSpy errors(&poller, &VMixApiPoller::pollingError);
        poller.start(m_endpoint, 3'600'000);
        QVERIFY(errors.wait());
        QCOMPARE(other.requests().size(), 0);

        m_switcher->setRedirectTarget("/missing"); // which gets the password, and a 404
        poller.start(
            u"http://me:%40hunter2%23@127.0.0.1:%1/api/"_s.arg(m_switcher->port()), 3'600'000);
        QVERIFY(errors.wait());
        QVERIFY2(poller.lastError().contains(u"/missing"_s)
                && !poller.lastError().contains(u"hunter2"_s),
            qPrintable(poller.lastError()));
    }

    void lateAnswersChangeNothing()
    {
        VMixApiPoller poller;
        QSignalSpy errors(&poller, &VMixApiPoller::pollingError);
        m_switcher->setFault(path, Fault::Late, 1);
        m_switcher->setXml(u"<late/>"_s);
        poller.start(m_endpoint, 3'600'000);
        QTRY_COMPARE(m_switcher->requests().size(), 1);
        poller.stop();
        m_switcher->setXml(u"<new/>"_s);
        poller.start(m_endpoint, 3'600'000);
        QTRY_COMPARE(poller.xml(), u"<new/>"_s);
        QTest::qWait(500); // longer than the late answer takes
        QCOMPARE(poller.xml(), u"<new/>"_s);
        QCOMPARE(errors.size(), 0);
    }

private:
    std::unique_ptr<TestSwitcher> m_switcher;
    QString m_endpoint;
};

QTEST_GUILESS_MAIN(TestVMixApiPoller)
#include "tst_vmixapipoller.moc"
