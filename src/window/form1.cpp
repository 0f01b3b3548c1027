// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "form1.h"

#include "failure_text.h"
#include "new_window_place.h"
#include "picture_frame.h"
#include "port_control.h"
#include "record_window.h"
#include "save_reading.h"
#include "session_alarms.h"
#include "session_publisher.h"
#include "single_line.h"
#include "wrapping_button.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <array>

namespace hydravelon
{

namespace
{

// Places and sizes are kept in twips as the window was drawn, at 15 twips to a pixel.
// When the window closes, what still waits for the broker is given this long to arrive.
constexpr std::chrono::seconds kMqttDrainAtClose { 2 };

constexpr QRect Twips(int x, int y, int width, int height)
{
    constexpr int kTwipsPerPixel = 15;
    return { x / kTwipsPerPixel, y / kTwipsPerPixel, width / kTwipsPerPixel,
        height / kTwipsPerPixel };
}

// A control of the window, named as the window names it. Every control takes its parent last.
template <typename Control, typename... Arguments>
Control* Place(QWidget* parent, const char* name, QRect place, Arguments&&... arguments)
{
    auto* control = new Control(std::forward<Arguments>(arguments)..., parent);
    control->setObjectName(QLatin1StringView(name));
    control->setGeometry(place);
    return control;
}

QFont Arial(qreal pointSize)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::Normal);
    return font;
}

const QString kTitle = QStringLiteral("                  t.r. PICAXE 08M2  HYDRAVELON ");

struct ListSetup {
    const char* name;
    const char16_t* meaning; // what a screen reader calls the list
    QRect place;
    QString initialText;
    QStringList items;
};

// The corner picture and the program's icon, drawn as XPM, which is C source.
#include "hydravelon.xpm"

QPixmap CornerPicture()
{
    return QPixmap(hydravelon);
}

} // namespace

void EndProgramAtOnce()
{
    // QCoreApplication::quit() would first ask every window to close.
    QCoreApplication::exit(0);
}

void EndInOrder()
{
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

Form1::Form1(RS232& line, std::function<void()> endProgram, const QLocale& locale,
    std::function<QTime()> clock)
    : m_endProgram(std::move(endProgram))
    , m_locale(locale)
    , m_session(line, locale, SessionClocks { .timeOfDay = std::move(clock) })
    , m_cornerPicture(CornerPicture())
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kTitle);
    setWindowIcon(QIcon(m_cornerPicture));
    setFont(Arial(8.25));
    setGeometry(Twips(2160, 1905, 7470, 5085));
    BuildControls();
    SetTabOrder();

    m_alarms = std::make_unique<SessionAlarms>(m_session, AlarmLimits {});
    connect(m_alarms.get(), &SessionAlarms::alarmChanged, this, [this](const AlarmEvent& event) {
        if (event.active)
            OpenRecordWindow();
    });
    connect(m_command1, &QPushButton::clicked, &m_session, &MeterSession::Start);
    connect(m_command2, &QPushButton::clicked, &m_session, &MeterSession::Stop);
    connect(m_command3, &QPushButton::clicked, this, [this] { m_session.Exit(m_endProgram); });
    connect(m_command4, &QPushButton::clicked, this, &Form1::Save);
    connect(&m_session, &MeterSession::statusChanged, this, &Form1::ShowStatus);
    connect(&m_session, &MeterSession::readOutsChanged, this, &Form1::ShowReadOuts);
    // The session holds what the controls say, in numbers, from the first change on.
    TakeLineChoice();
    for (QComboBox* combo : m_combos)
        connect(combo, &QComboBox::editTextChanged, this, &Form1::TakeLineChoice);
    connect(m_text3, &QLineEdit::textChanged, this,
        [this](const QString& text) { m_session.SetConstant(ConstantOf(text)); });
    connect(&m_session, &MeterSession::liveChanged, this, &Form1::ShowReadOutsLive);
    // The status's tip and description are made when the status changes, so that a screen
    // reader has them; asking the system about its serial devices takes too long for every
    // tick. While no measurement runs they tell what a start would open, which follows the
    // first list and can change with the links and the adapters plugged in, so they are made
    // anew when the list changes and when the tip is shown.
    m_label1->installEventFilter(this);
    connect(m_combos[0], &QComboBox::editTextChanged, this, [this] {
        if (!m_session.Running())
            ShowStatusReason();
    });
    ShowStatusReason();

    // The record window is reached without a control of its own: the main window keeps every
    // control as it is.
    m_openRecordWindow = new QAction(QStringLiteral("Průběh měření…"), this);
    m_openRecordWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    addAction(m_openRecordWindow);
    connect(m_openRecordWindow, &QAction::triggered, this, &Form1::OpenRecordWindow);
    for (QLineEdit* readOut : { m_text1, m_text2 }) {
        readOut->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(readOut, &QLineEdit::customContextMenuRequested, this,
            [this, readOut](const QPoint& at) { ShowReadOutMenu(readOut, at); });
    }
    // The session runs the ticks only while it needs them.
    m_timer1->setInterval(kTickMilliseconds);
    m_session.TickWith(*m_timer1);
    m_command1->setFocus();
}

void Form1::BuildControls()
{
    auto* frame1 = Place<PictureFrame>(this, "Frame1", Twips(240, 120, 6975, 4815));

    const std::array<ListSetup, 6> lists { {
        { "Combo1", u"Port", Twips(120, 360, 1215, 330), QStringLiteral("1 COM1"),
            { QStringLiteral("1 COM1"), QStringLiteral("2 COM2"), QStringLiteral("3 COM3"),
                QStringLiteral("4 COM4") } },
        { "Combo2", u"Rychlost (Bd)", Twips(120, 720, 1215, 330), QStringLiteral("1200"),
            { QStringLiteral("300"), QStringLiteral("600"), QStringLiteral("1200"),
                QStringLiteral("2400"), QStringLiteral("4800"), QStringLiteral("9600"),
                QStringLiteral("19200"), QStringLiteral("38400"), QStringLiteral("115200") } },
        { "Combo3", u"Parita", Twips(120, 1080, 1215, 330), QStringLiteral("0 no parity"),
            { QStringLiteral("0 no"), QStringLiteral("1 odd"), QStringLiteral("2 even"),
                QStringLiteral("3 mark"), QStringLiteral("4 space") } },
        { "Combo4", u"Datové bity", Twips(120, 1440, 1215, 330), QStringLiteral("8 bits "),
            { QStringLiteral("5 bits"), QStringLiteral("6 bits"), QStringLiteral("7 bits"),
                QStringLiteral("8 bits ") } },
        { "Combo5", u"Stop bity", Twips(120, 1800, 1215, 330), QStringLiteral("0 stop1"),
            { QStringLiteral("0 stop1"), QStringLiteral("1 stop1.5"), QStringLiteral("2 stop2") } },
        { "Combo6", u"Vyrovnávací paměť", Twips(120, 2160, 1215, 330), QStringLiteral("1 buffer"),
            { QStringLiteral("1 buffer"), QStringLiteral("100 bufer"),
                QStringLiteral("10000 buf") } },
    } };
    for (std::size_t i = 0; i < lists.size(); ++i) {
        auto* combo = Place<QComboBox>(frame1, lists[i].name, lists[i].place);
        combo->setEditable(true);
        // A typed text stays as typed: no completion, nothing added to the items.
        combo->setCompleter(nullptr);
        combo->setInsertPolicy(QComboBox::NoInsert);
        combo->addItems(lists[i].items);
        combo->setMaxVisibleItems(static_cast<int>(lists[i].items.size()));
        // No item is picked, so that picking any of them, the first too, replaces the text.
        combo->setCurrentIndex(-1);
        combo->setEditText(lists[i].initialText);
        MakeSingleLine(*combo->lineEdit());
        // The lists have no labels of their own; the text field takes the focus, so it is named
        // too.
        combo->setAccessibleName(QString::fromUtf16(lists[i].meaning));
        combo->lineEdit()->setAccessibleName(combo->accessibleName());
        m_combos[i] = combo;
    }

    m_label1 = Place<QLabel>(
        frame1, "Label1", Twips(240, 2760, 1095, 255), QString::fromUtf16(kStatusAtStartUp));

    auto* frame2 = Place<PictureFrame>(
        frame1, "Frame2", Twips(1560, 240, 5175, 1455), QStringLiteral("FREKVENCE IMPULSŮ"));
    m_text1 = Place<QLineEdit>(frame2, "Text1", Twips(120, 240, 4815, 975));
    m_text1->setFont(Arial(36));
    m_text1->setAccessibleName(frame2->title());

    m_text3 = Place<QLineEdit>(frame1, "Text3", Twips(3240, 1800, 1095, 330));
    m_text3->setFont(Arial(9.75));
    auto* label2 = Place<QLabel>(
        frame1, "Label2", Twips(4560, 1800, 1575, 255), QStringLiteral("ZADEJ KONSTANTU"));
    label2->setBuddy(m_text3); // which names the box for a screen reader

    auto* frame3 = Place<PictureFrame>(
        frame1, "Frame3", Twips(1560, 2160, 5175, 1335), QStringLiteral("PRŮTOK V LITRECH"));
    m_text2 = Place<QLineEdit>(frame3, "Text2", Twips(120, 240, 4815, 915));
    m_text2->setFont(Arial(36));
    m_text2->setAccessibleName(frame3->title());
    for (QLineEdit* box : { m_text1, m_text2, m_text3 })
        MakeSingleLine(*box);

    m_command4 = Place<WrappingButton>(
        frame1, "Command4", Twips(360, 3840, 1095, 735), QStringLiteral("ULOŽIT DATA"));
    m_command1 = Place<WrappingButton>(
        frame1, "Command1", Twips(2040, 3840, 1215, 735), QStringLiteral("SPUŠTĚNÍ MĚŘENÍ"));
    m_command2 = Place<WrappingButton>(
        frame1, "Command2", Twips(3960, 3840, 975, 735), QStringLiteral("STOP MĚŘENÍ"));
    m_command3 = Place<WrappingButton>(
        frame1, "Command3", Twips(5520, 3960, 1215, 615), QStringLiteral("Ukončit program"));
    m_command3->setFont(Arial(9));

    m_timer1 = new QTimer(frame1);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
}

void Form1::SetTabOrder()
{
    // The lists are visited from the bottom up.
    QWidget* const order[] = { m_command1, m_combos[5], m_combos[4], m_combos[3], m_combos[2],
        m_combos[1], m_combos[0], m_command3, m_text1, m_command2, m_text2, m_command4, m_text3 };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

Form1::~Form1()
{
    // What still waits for the broker is given a moment to arrive; then "offline".
    if (m_publisher)
        m_publisher->Finish(kMqttDrainAtClose);
}

void Form1::PublishTo(MqttSettings settings, std::unique_ptr<DeliveryQueue> queue)
{
    m_publisher
        = std::make_unique<SessionPublisher>(m_session, std::move(settings), std::move(queue));
    connect(m_publisher.get(), &SessionPublisher::linkChanged, this, [this] {
        if (m_recordWindow)
            m_recordWindow->ShowLink(m_publisher->LinkText());
    });
    m_publisher->FollowAlarms(*m_alarms);
    m_publisher->Start();
}

void Form1::SetAlarmLimits(const AlarmLimits& limits)
{
    m_alarms->SetLimits(limits);
}

void Form1::contextMenuEvent(QContextMenuEvent* event)
{
    // Right clicks on the background, the frames and the labels all come here.
    QMenu menu(this);
    menu.addAction(m_openRecordWindow);
    menu.exec(event->globalPos());
}

void Form1::ShowReadOutMenu(QLineEdit* readOut, const QPoint& at)
{
    std::unique_ptr<QMenu> menu(readOut->createStandardContextMenu());
    QAction* first = menu->actions().value(0);
    menu->insertAction(first, m_openRecordWindow);
    menu->insertSeparator(first);
    menu->exec(readOut->mapToGlobal(at));
}

void Form1::OpenRecordWindow()
{
    if (!m_recordWindow) {
        m_recordWindow = std::make_unique<RecordWindow>(m_session.Record(), m_locale);
        // The main window alone decides when the program ends.
        m_recordWindow->setAttribute(Qt::WA_QuitOnClose, false);
        m_recordWindow->setAttribute(Qt::WA_ShowWithoutActivating);
        if (m_publisher)
            m_recordWindow->ShowLink(m_publisher->LinkText());
        m_recordWindow->WatchAlarms(*m_alarms);
        // The calibration types its constant into Text3 as the user would, undo and all.
        m_recordWindow->LinkMainWindow(this, [this](const QString& constant) {
            m_text3->selectAll();
            m_text3->insert(constant);
        });
        // It covers none of this window, so the buttons here stay within reach.
        PlaceNewWindow(*m_recordWindow, *this, this, {}, m_recordWindow->size());
    }
    m_recordWindow->show();
    m_recordWindow->raise();
}

void Form1::TypeSettings(
    const std::array<QString, 6>& lists, const QString& constant, FlowUnit unit)
{
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (!lists[i].isEmpty())
            m_combos[i]->setEditText(lists[i]);
    }
    if (!constant.isEmpty())
        m_text3->setText(constant);
    m_session.SetMeterSettings({ ConstantOf(m_text3->text()), unit });
}

void Form1::ShowReadOutsLive(bool live)
{
    if (live == m_readOutsLive)
        return;
    m_readOutsLive = live;
    // The texts stay; only their colour tells that they are no longer live. A live read-out
    // takes the desktop's colours again.
    for (QLineEdit* readOut : { m_text1, m_text2 }) {
        QPalette colours;
        if (!live) {
            colours = readOut->palette();
            colours.setColor(QPalette::Text, colours.color(QPalette::Disabled, QPalette::Text));
        }
        readOut->setPalette(colours);
        // Told in words too, for those who cannot tell the colour.
        const QString stale = live ? QString() : QStringLiteral("neaktuální");
        readOut->setAccessibleDescription(stale);
        readOut->setToolTip(stale);
    }
}

void Form1::ShowStatusReason()
{
    const QString tip = m_session.StatusDescription();
    m_label1->setToolTip(tip);
    m_label1->setAccessibleDescription(tip);
}

void Form1::Save()
{
    // The log records the texts as they are shown after the save's tick, typed ones included.
    const SaveOutcome outcome = m_session.Save([this] {
        return ReadOutTexts { m_text1->text(), m_text2->text(), m_text3->text() };
    });
    if (outcome.saved)
        return;
    // Shown without a modal loop of its own, so the ticks and the other buttons go on.
    if (!m_saveFailed) {
        m_saveFailed = new QMessageBox(QMessageBox::Warning, QStringLiteral("HYDRAVELON"),
            QStringLiteral("Data nebyla uložena."), QMessageBox::Ok, this);
        m_saveFailed->setObjectName(QStringLiteral("SaveFailed"));
        m_saveFailed->setWindowModality(Qt::NonModal);
    }
    m_saveFailed->setInformativeText(
        u"Soubor " + QString::fromUtf16(kLogFileName) + u" nelze zapsat: " + outcome.reason);
    m_saveFailed->show();
    m_saveFailed->raise();
}

void Form1::closeEvent(QCloseEvent* event)
{
    m_session.Unload();
    if (m_recordWindow)
        m_recordWindow->close();
    event->accept();
}

bool Form1::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_label1 && event->type() == QEvent::ToolTip)
        ShowStatusReason();
    return QWidget::eventFilter(watched, event);
}

void Form1::paintEvent(QPaintEvent* /*event*/)
{
    QPainter(this).drawPixmap(0, 0, m_cornerPicture);
}

void Form1::TakeLineChoice()
{
    std::array<QString, 6> settings;
    for (std::size_t i = 0; i < settings.size(); ++i)
        settings[i] = m_combos[i]->currentText();
    m_session.SetLineChoice(LineChoiceOf(settings));
}

void Form1::ShowStatus(const QString& status)
{
    m_label1->setText(status);
    ShowStatusReason();
}

void Form1::ShowReadOuts(const std::optional<Reading>& shown)
{
    // A stop leaves a blank in each.
    ShowText(*m_text1, shown ? FrequencyReadOut(shown->frequency) : QStringLiteral(" "));
    ShowText(*m_text2, shown ? FlowReadOut(shown->flow, m_locale) : QStringLiteral(" "));
}

void Form1::ShowText(QLineEdit& readOut, const QString& text)
{
    // The same text again would repaint the box, tell a screen reader of a change and, on X, wait
    // for the server to finish the last picture before drawing the next; a meter sends the same
    // reading again and again.
    if (readOut.text() != text)
        readOut.setText(text);
}

} // namespace hydravelon
