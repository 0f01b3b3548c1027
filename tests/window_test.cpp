// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "form1.h"
#include "meter_on_port.h"
#include "mosquitto_broker.h"
#include "picture.h"
#include "picture_frame.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "wait_for.h"
#include "window_lookup.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace hydravelon
{
namespace
{

using testing::FakeRS232;
using testing::WaitFor;
using Calls = std::vector<FakeRS232::Call>;

using testing::Control;
using testing::RecordWindowOf;

// Returns what a control shows by trying, in turn, each widget kind the window uses: a group box
// gives its title and a list its current text, typed or picked. Any other kind gives an empty
// string, so comparing such a control against a text fails instead of crashing.
QString TextOf(const QWidget* control)
{
    if (auto* button = qobject_cast<const QPushButton*>(control))
        return button->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (auto* frame = qobject_cast<const QGroupBox*>(control))
        return frame->title();
    return {};
}

void TypeText(QWidget* target, const QString& text)
{
    // QTest::keyClicks cannot type letters beyond Latin-1 here; each goes as its own key event.
    for (const QChar c : text) {
        // Each character goes as a press and a release with Key_unknown and the character as the
        // event's text, so the line edit inserts the text itself and needs no key code for the
        // letter.
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// What a screen reader is told of a control.
QString Accessible(QWidget* control, QAccessible::Text what)
{
    // queryAccessibleInterface can return null. A marker text then stands in the result, so a
    // comparison with an expected name fails visibly instead of dereferencing null.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
    return face ? face->text(what) : QStringLiteral("(no accessible interface)");
}

// Runs each test in a fresh temporary working directory, so the save file written by relative name
// lands there and goes away with the fixture. The form is shown and made active so that focus, key
// clicks and Tab behave as they would for a user.
class WindowTest : public ::testing::Test
{
protected:
    WindowTest()
    {
        // Set before the form shows, so any file the window opens by relative name during the test
        // is inside the temporary directory.
        QDir::setCurrent(workDir.path());
        form.show();
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // Runs before the members are destroyed, so the old directory is current again before workDir
    // deletes the temporary one.
    ~WindowTest() override { QDir::setCurrent(previousDir); }

    // Declared before workDir so it captures the directory that was current before the test
    // changed anything; members are initialised in declaration order.
    QString previousDir = QDir::currentPath();
    QTemporaryDir workDir;
    FakeRS232 line;
    // Counts calls of the end callback given to Form1. Tests compare it before and after a step to
    // see whether that step ended the program.
    int ends = 0;
    // The C locale fixes the decimal point. The clock always returns 14:05:09, so every saved line
    // in these tests carries that exact time.
    Form1 form { line, [this] { ++ends; }, QLocale::c(), [] { return QTime(14, 5, 9); } };
};

TEST_F(WindowTest, EveryControlStandsWhereItWasDrawn)
{
    EXPECT_EQ(form.windowTitle(), u"                  t.r. PICAXE 08M2  HYDRAVELON ");
    EXPECT_EQ(form.geometry(), QRect(144, 127, 498, 339));
    EXPECT_EQ(form.font().family(), u"Arial");
    EXPECT_EQ(form.font().pointSizeF(), 8.25);

    // Per control: its object name, the class name checked with inherits(), the parent's object
    // name, the geometry relative to that parent, the text TextOf returns, and the point size.
    const struct {
        const char* name;
        const char* kind;
        const char* parent;
        QRect place;
        const char16_t* text;
        qreal pointSize;
    } controls[] = {
        { "Frame1", "QGroupBox", "Form1", { 16, 8, 465, 321 }, u"", 8.25 },
        { "Combo1", "QComboBox", "Frame1", { 8, 24, 81, 22 }, u"1 COM1", 8.25 },
        { "Combo2", "QComboBox", "Frame1", { 8, 48, 81, 22 }, u"1200", 8.25 },
        { "Combo3", "QComboBox", "Frame1", { 8, 72, 81, 22 }, u"0 no parity", 8.25 },
        { "Combo4", "QComboBox", "Frame1", { 8, 96, 81, 22 }, u"8 bits ", 8.25 },
        { "Combo5", "QComboBox", "Frame1", { 8, 120, 81, 22 }, u"0 stop1", 8.25 },
        { "Combo6", "QComboBox", "Frame1", { 8, 144, 81, 22 }, u"1 buffer", 8.25 },
        { "Label1", "QLabel", "Frame1", { 16, 184, 73, 17 }, u"COM VYPNUT", 8.25 },
        { "Frame2", "QGroupBox", "Frame1", { 104, 16, 345, 97 }, u"FREKVENCE IMPULSŮ", 8.25 },
        { "Text1", "QLineEdit", "Frame2", { 8, 16, 321, 65 }, u"", 36 },
        { "Text3", "QLineEdit", "Frame1", { 216, 120, 73, 22 }, u"", 9.75 },
        { "Label2", "QLabel", "Frame1", { 304, 120, 105, 17 }, u"ZADEJ KONSTANTU", 8.25 },
        { "Frame3", "QGroupBox", "Frame1", { 104, 144, 345, 89 }, u"PRŮTOK V LITRECH", 8.25 },
        { "Text2", "QLineEdit", "Frame3", { 8, 16, 321, 61 }, u"", 36 },
        { "Command4", "QPushButton", "Frame1", { 24, 256, 73, 49 }, u"ULOŽIT DATA", 8.25 },
        { "Command1", "QPushButton", "Frame1", { 136, 256, 81, 49 }, u"SPUŠTĚNÍ MĚŘENÍ", 8.25 },
        { "Command2", "QPushButton", "Frame1", { 264, 256, 65, 49 }, u"STOP MĚŘENÍ", 8.25 },
        { "Command3", "QPushButton", "Frame1", { 368, 264, 81, 41 }, u"Ukončit program", 9 },
    };
    // SCOPED_TRACE puts the control's name into every failure inside the loop, since one loop
    // checks all the controls.
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        const QWidget* control = Control(form, c.name);
        EXPECT_TRUE(control->inherits(c.kind));
        EXPECT_EQ(control->parentWidget()->objectName(), QLatin1StringView(c.parent));
        EXPECT_EQ(control->geometry(), c.place);
        EXPECT_EQ(TextOf(control), QString::fromUtf16(c.text));
        EXPECT_EQ(control->font().family(), u"Arial");
        EXPECT_EQ(control->font().pointSizeF(), c.pointSize);
        EXPECT_EQ(control->font().weight(), QFont::Normal);
        EXPECT_FALSE(control->font().italic());
        EXPECT_TRUE(control->isVisible());
        // Buttons must be neither default nor auto-default and have no shortcut. Otherwise Enter
        // or a key combination could press a button that lacks the focus, which
        // EnterPressesTheFocusedButton relies on never happening.
        if (auto* button = qobject_cast<const QPushButton*>(control)) {
            EXPECT_FALSE(button->isDefault());
            EXPECT_FALSE(button->autoDefault());
            EXPECT_TRUE(button->shortcut().isEmpty());
        }
    }

    // ASSERT_NE stops the test before the timer is dereferenced if no child has that name.
    const auto* timer = form.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->parent()->objectName(), u"Frame1");
    // The timer ticks every 100 ms once started; right after the window opens it must not be
    // running.
    EXPECT_EQ(timer->interval(), 100);
    EXPECT_FALSE(timer->isActive()); // nothing runs that it would tick for
}

TEST_F(WindowTest, TheListsOfferTheirItemsInOrderAndKeepATypedText)
{
    const struct {
        const char* name;
        QStringList items;
    } lists[] = {
        { "Combo1", { u"1 COM1"_qs, u"2 COM2"_qs, u"3 COM3"_qs, u"4 COM4"_qs } },
        { "Combo2",
            { u"300"_qs, u"600"_qs, u"1200"_qs, u"2400"_qs, u"4800"_qs, u"9600"_qs, u"19200"_qs,
                u"38400"_qs, u"115200"_qs } },
        { "Combo3", { u"0 no"_qs, u"1 odd"_qs, u"2 even"_qs, u"3 mark"_qs, u"4 space"_qs } },
        { "Combo4", { u"5 bits"_qs, u"6 bits"_qs, u"7 bits"_qs, u"8 bits "_qs } },
        { "Combo5", { u"0 stop1"_qs, u"1 stop1.5"_qs, u"2 stop2"_qs } },
        { "Combo6", { u"1 buffer"_qs, u"100 bufer"_qs, u"10000 buf"_qs } },
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        const auto* combo = Control<QComboBox>(form, list.name);
        // Every list is editable, so a value not among its items can be typed, as the Combo1 check
        // below does.
        EXPECT_TRUE(combo->isEditable());
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // Items are compared in order, so swapping two entries fails as well.
        EXPECT_EQ(items, list.items);
    }

    // Picking the first item of Combo3 with the keyboard replaces the text that is no item.
    auto* combo3 = Control<QComboBox>(form, "Combo3");
    combo3->setFocus();
    QTest::keyClick(combo3, Qt::Key_Down);
    EXPECT_EQ(combo3->currentText(), u"0 no");

    // A typed port number that is one of the items' beginnings stays as typed, and a start
    // reads it.
    auto* combo1 = Control<QComboBox>(form, "Combo1");
    combo1->setFocus();
    // Selecting first makes the typed "2" replace "1 COM1" instead of being inserted into it.
    combo1->lineEdit()->selectAll();
    QTest::keyClicks(combo1, QStringLiteral("2"));
    QTest::keyClick(combo1, Qt::Key_Return);
    EXPECT_EQ(combo1->currentText(), u"2");
    // The count staying at 4 shows that committing with Return did not add the typed text as a new
    // item.
    EXPECT_EQ(combo1->count(), 4);
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    // Each argument is the leading number of a list's text: port 2 as typed, 1200 from Combo2, 0
    // from "0 no parity", 8 from "8 bits ", 0 from "0 stop1", and 1 from "1 buffer".
    EXPECT_EQ(line.ControlCalls(), (Calls { { "Open", { 2, 1200, 0, 8, 0, 1 } } }));
}

TEST_F(WindowTest, TabVisitsTheControlsInTheirOrderStartingAtTheStartButton)
{
    // The cycle ends where it starts, so the forward pass also checks the wrap from Text3 back to
    // Command1.
    const char* const cycle[] = { "Command1", "Combo6", "Combo5", "Combo4", "Combo3", "Combo2",
        "Combo1", "Command3", "Text1", "Command2", "Text2", "Command4", "Text3", "Command1" };
    // Returns the object name of the focused control, or an empty string when nothing has the
    // focus.
    auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        // An editable list hands the focus to its text field.
        if (widget && qobject_cast<QComboBox*>(widget->parentWidget()))
            widget = widget->parentWidget();
        return widget ? widget->objectName() : QString();
    };
    EXPECT_EQ(focused(), u"Command1");
    // Starts at 1 because cycle[0] is where the focus already stands after the window opens.
    for (std::size_t i = 1; i < std::size(cycle); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(focused(), QLatin1StringView(cycle[i]));
    }
    // Walks the cycle backwards. Stopping at i > 0 keeps cycle[i - 1] in range, and the last step
    // lands back on Command1.
    for (std::size_t i = std::size(cycle) - 1; i > 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focused(), QLatin1StringView(cycle[i - 1]));
    }
}

TEST_F(WindowTest, EnterEscapeTypingAndAClickOnTheStatusRunNothing)
{
    auto* text3 = Control<QLineEdit>(form, "Text3");
    text3->setFocus();
    // The text includes a letter outside Latin-1, which QTest::keyClicks could not type here.
    TypeText(text3, QStringLiteral("7,5 ů"));
    EXPECT_EQ(text3->text(), u"7,5 ů");
    // A text box, a list and a read-out each get Return, keypad Enter and Escape. None of them may
    // start, save or close anything.
    for (const char* name : { "Text3", "Combo2", "Text1" }) {
        QWidget* target = Control(form, name);
        target->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QTest::mouseClick(Control(form, "Label1"), Qt::LeftButton);
    // The controls have fixed geometry, so after the resize they must still stand at their drawn
    // places, as checked below.
    form.resize(900, 700);
    // Whatever the keys and the click set going has run by now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // An empty call list means that no key and no click reached the port in any way.
    EXPECT_TRUE(line.calls.empty());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(TextOf(Control(form, "Label1")), u"COM VYPNUT");
    // No save file means Enter did not act as a press of the save button.
    EXPECT_FALSE(QFile::exists(QStringLiteral("HYDRAVELON.TXT")));
    EXPECT_EQ(Control(form, "Frame3")->geometry(), QRect(104, 144, 345, 89));
    EXPECT_EQ(Control(form, "Command3")->geometry(), QRect(368, 264, 81, 41));
}

TEST_F(WindowTest, ClosingTheWindowReleasesThePortOnce)
{
    // Closing the window lowers DTR and RTS and then closes port 0 exactly once. It does not call
    // the end callback, so ends stays 0.
    form.close();
    EXPECT_EQ(
        line.calls, (Calls { { "DTR", { 0, 0 } }, { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));
    EXPECT_EQ(ends, 0);
}

TEST_F(WindowTest, ASaveThatCannotBeWrittenSaysSoWithoutStoppingTheWindow)
{
    // A directory under the save file's name makes opening that file for writing fail, which is
    // what forces the message.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("HYDRAVELON.TXT")));
    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
    auto* message = form.findChild<QMessageBox*>();
    ASSERT_NE(message, nullptr);
    EXPECT_TRUE(message->isVisible());
    // The message is not modal, so the window stays usable and its timer keeps ticking behind it.
    EXPECT_FALSE(message->isModal());
    EXPECT_EQ(message->text(), u"Data nebyla uložena.");

    // The ticks go on while the message stands.
    Control<QLineEdit>(form, "Text3")->setText(QStringLiteral("3"));
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    // With constant 3 and a reading of 57, the expected flow below is 57 / 3 = 19.
    line.Send("57");
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(form, "Text1")) == u" 57 Hz"; }));

    // With the directory removed, the same click now writes the file.
    ASSERT_TRUE(QDir().rmdir(QStringLiteral("HYDRAVELON.TXT")));
    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
    QFile log(QStringLiteral("HYDRAVELON.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The line holds the fixture's clock time, the frequency text as shown, the flow 19 and the
    // constant 3, and ends in CR LF.
    EXPECT_EQ(log.readAll(),
        QByteArray(
            " cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech 19 konstanta 3\r\n"));
}

TEST_F(WindowTest, EnterPressesTheFocusedButton)
{
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = { { Qt::Key_Return, Qt::NoModifier }, { Qt::Key_Enter, Qt::KeypadModifier } };
    for (const auto& key : keys) {
        SCOPED_TRACE(key.key);
        // Both rounds share one window and one fake line, so the calls and the save file are reset
        // before each round.
        line.calls.clear();
        QFile::remove(QStringLiteral("HYDRAVELON.TXT"));
        // In the second round the first round's exit has already counted, so the check below
        // compares against the value before this round.
        const int endsBefore = ends;
        const auto press = [&](const char* button) {
            Control(form, button)->setFocus();
            QTest::keyClick(QApplication::focusWidget(), key.key, key.modifiers);
        };
        // Start opens port 1, stop closes it, save writes the file, and the exit button lowers DTR
        // and RTS and closes port 1.
        press("Command1");
        press("Command2");
        press("Command4");
        press("Command3");
        Calls expected { { "Open", { 1, 1200, 0, 8, 0, 1 } }, { "CLOSECOM", { 1 } },
            { "DTR", { 1, 0 } }, { "RTS", { 1, 0 } }, { "CLOSECOM", { 1 } } };
        if (endsBefore > 0) // the first round's start left the port number behind
            expected.insert(expected.begin(), { "CLOSECOM", { 1 } });
        EXPECT_EQ(line.ControlCalls(), expected);
        // The save file existing shows that Enter on Command4 pressed it.
        EXPECT_TRUE(QFile::exists(QStringLiteral("HYDRAVELON.TXT")));
        // The exit button called the end callback exactly once in this round. The callback only
        // counts, so the window stays up for the next round.
        EXPECT_EQ(ends, endsBefore + 1);
    }
}

TEST_F(WindowTest, AScreenReaderHearsANameForEveryControl)
{
    const struct {
        const char* name;
        const char16_t* accessibleName;
    } controls[] = {
        { "Combo1", u"Port" },
        { "Combo2", u"Rychlost (Bd)" },
        { "Combo3", u"Parita" },
        { "Combo4", u"Datové bity" },
        { "Combo5", u"Stop bity" },
        { "Combo6", u"Vyrovnávací paměť" },
        { "Text1", u"FREKVENCE IMPULSŮ" },
        { "Text2", u"PRŮTOK V LITRECH" },
        { "Text3", u"ZADEJ KONSTANTU" },
        { "Label1", u"COM VYPNUT" },
        { "Label2", u"ZADEJ KONSTANTU" },
        { "Frame2", u"FREKVENCE IMPULSŮ" },
        { "Frame3", u"PRŮTOK V LITRECH" },
        { "Command1", u"SPUŠTĚNÍ MĚŘENÍ" },
        { "Command2", u"STOP MĚŘENÍ" },
        { "Command3", u"Ukončit program" },
        { "Command4", u"ULOŽIT DATA" },
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* control = Control(form, c.name);
        const QString name = QString::fromUtf16(c.accessibleName);
        if (auto* combo = qobject_cast<QComboBox*>(control)) {
            // Qt tells a list's current text as its name on Linux, so its text field, which
            // takes the focus, carries the list's name there.
            EXPECT_EQ(combo->accessibleName(), name);
            // The list's own accessible name and its text field's spoken name must both carry the
            // list's name.
            EXPECT_EQ(Accessible(combo->lineEdit(), QAccessible::Name), name);
        } else {
            EXPECT_EQ(Accessible(control, QAccessible::Name), name);
        }
    }
    // Label2 is the buddy of Text3, so the label's text names the constant box.
    EXPECT_EQ(Control<QLabel>(form, "Label2")->buddy(), Control(form, "Text3"));
}

TEST_F(WindowTest, TheStatusTellsItsDeviceAndReasonWithoutAHover)
{
    QWidget* label1 = Control(form, "Label1");
    // Before anything runs, the description already names which device COM1 stands for.
    EXPECT_TRUE(Accessible(label1, QAccessible::Description).startsWith(u"COM1 = "));

    // Makes the fake line's Open fail with a missing-device reason that names a path, so the
    // status shows an error with its reason.
    line.opens = false;
    line.failure = { LineFailure::Kind::NoDevice, u"/dev/ttyUSB7"_qs, {} };
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(Accessible(label1, QAccessible::Name), u"COM CHYBA");
    const QString failed = Accessible(label1, QAccessible::Description);
    EXPECT_TRUE(failed.startsWith(u"COM1 = ")) << failed.toStdString();
    EXPECT_TRUE(failed.contains(u"\nZařízení /dev/ttyUSB7 neexistuje: není připojeno."))
        << failed.toStdString();
    // The tooltip holds the same text as the description, so a hover and a screen reader give the
    // same reason.
    EXPECT_EQ(label1->toolTip(), failed);

    // The description follows the first list while nothing runs, and a stop drops the reason.
    Control<QComboBox>(form, "Combo1")->setEditText(QStringLiteral("8"));
    EXPECT_TRUE(Accessible(label1, QAccessible::Description)
                    .startsWith(u"První seznam nenabízí port 1 až 7.\n"));
    QTest::mouseClick(Control(form, "Command2"), Qt::LeftButton);
    // After a stop the status reads "COM VYPNUT " with a trailing space, unlike the "COM VYPNUT"
    // shown when the window opens.
    EXPECT_EQ(Accessible(label1, QAccessible::Name), u"COM VYPNUT ");
    // The stop dropped the failure reason; only the port notice is left.
    EXPECT_EQ(Accessible(label1, QAccessible::Description), u"První seznam nenabízí port 1 až 7.");
    EXPECT_EQ(label1->toolTip(), u"První seznam nenabízí port 1 až 7.");
}

TEST_F(WindowTest, TheReadingASaveShowsGoesIntoTheRecord)
{
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    // The ticks of the timer stop, so the reading can reach the window through the save alone.
    form.findChild<QTimer*>(QStringLiteral("Timer1"))->stop();
    line.Send("57");
    // With the timer stopped, only the save can move the waiting reading into Text1.
    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
    EXPECT_EQ(TextOf(Control(form, "Text1")), u" 57 Hz");

    form.OpenRecordWindow();
    QWidget* record = RecordWindowOf();
    ASSERT_NE(record, nullptr);
    // The record window is opened after the save and still counts that one reading, with 57 as its
    // highest frequency.
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(*record, "Readings")) == u"1"; }))
        << TextOf(Control(*record, "Readings")).toStdString();
    EXPECT_EQ(TextOf(Control(*record, "FrequencyMaximum")), u"57");
}

// A new reading repaints its read-out over the frames' pictures; what the screen then shows is
// what drawing the whole window anew shows, also after the window lost the focus.
TEST_F(WindowTest, AReadingRepaintsItsReadOutAsTheWholeWindowWouldDrawIt)
{
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    auto* text1 = Control<QLineEdit>(form, "Text1");
    auto* frame2 = Control<QGroupBox>(form, "Frame2");
    // Sends a reading and waits until Text1 holds it. It then compares the screen's pixels with a
    // fresh grab of the whole window inside Frame2's area. The screen image is converted to the
    // grab's format so that only pixel values are compared.
    const auto shownAsDrawn = [&](const char* value) {
        line.SendReading(value);
        EXPECT_TRUE(WaitFor([&] { return text1->text().contains(QLatin1String(value)); }))
            << text1->text().toStdString();
        // The text is set, but the repaint still has to run before the screen is grabbed.
        QApplication::processEvents(); // the repaint
        const QImage shown = form.screen()->grabWindow(form.winId()).toImage();
        const QImage drawn = form.grab().toImage();
        const QRect area = testing::AreaIn(drawn, form, *frame2);
        return shown.convertToFormat(drawn.format()).copy(area) == drawn.copy(area);
    };
    EXPECT_TRUE(shownAsDrawn("57"));
    EXPECT_TRUE(shownAsDrawn("58.25"));
    // Another window takes the active state, so the last reading must repaint correctly in an
    // inactive window too.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(shownAsDrawn("59.5"));
}

// Publishing to a broker, the record window's figures say where the readings go, and how many
// wait while the broker is away; a screen reader reads the same line.
TEST_F(WindowTest, TheRecordWindowSaysWhereTheReadingsGoAndHowManyWait)
{
    // Without mosquitto installed no broker can be started, so the test is skipped.
    if (!testing::MosquittoAvailable())
        GTEST_SKIP() << "mosquitto is not installed";
    testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSettings settings;
    settings.endpoint = { QStringLiteral("127.0.0.1"), broker.Port(), false };
    settings.topicPrefix = QStringLiteral("okno/m1");
    // Publishing is set on the form before the record window opens, so the window shows the link
    // from its first state.
    form.PublishTo(settings);
    form.OpenRecordWindow();
    QWidget* record = RecordWindowOf();
    ASSERT_NE(record, nullptr);
    auto* link = Control<QLabel>(*record, "MqttLink");
    const QString connected = QStringLiteral("MQTT: připojeno k 127.0.0.1:%1").arg(broker.Port());
    // Connecting and reconnecting to the broker can take a while on a loaded machine, hence the
    // 30-second waits.
    constexpr int kPatienceMs = 30000;
    EXPECT_TRUE(WaitFor([&] { return link->text() == connected; }, kPatienceMs))
        << link->text().toStdString();
    EXPECT_TRUE(link->isVisible());
    EXPECT_EQ(Accessible(link, QAccessible::Name), connected);

    // With the broker gone, the line changes to "nepřipojeno" with a reason after the dash.
    broker.Stop();
    EXPECT_TRUE(
        WaitFor([&] { return link->text().startsWith(u"MQTT: nepřipojeno – "); }, kPatienceMs))
        << link->text().toStdString();
    Control<QLineEdit>(form, "Text3")->setText(QStringLiteral("7.5"));
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    // This reading is taken while the broker is away, so it waits, and the line reports one
    // reading waiting.
    line.Send("57");
    EXPECT_TRUE(WaitFor([&] { return link->text().endsWith(u"; čeká 1 odečet"); }, kPatienceMs))
        << link->text().toStdString();

    // The connected text was built with the first start's port, so this check also needs the
    // broker to come back on that port.
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    EXPECT_TRUE(WaitFor([&] { return link->text() == connected; }, kPatienceMs))
        << link->text().toStdString();
}

TEST_F(WindowTest, APastedTextKeepsOnlyItsFirstLineAndIsNeverCut)
{
    // 40000 characters is more than QLineEdit's default maximum length of 32767, so the text
    // arriving whole shows the boxes accept longer text.
    const QString longText(40000, u'7');
    const struct {
        const char* box;
        const char16_t* before;
        int cursor;
        QString pasted;
        QString after;
    } cases[] = {
        { "Text3", u"", 0, u"7.5\r\n"_qs, u"7.5"_qs },
        { "Text3", u"", 0, u"7.5\r\nX\ty"_qs, u"7.5"_qs },
        { "Text3", u"ab", 1, u"1\n2"_qs, u"a1b"_qs },
        { "Text3", u"", 0, longText, longText },
        { "Text1", u"", 0, u" 57 Hz\n"_qs, u" 57 Hz"_qs },
        { "Text2", u"", 0, u"\n7,6"_qs, u""_qs },
        { "Combo2", u"", 0, u"9600\r\n19200"_qs, u"9600"_qs },
        { "Combo1", u"", 0, longText, longText },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        QWidget* control = Control(form, c.box);
        auto* combo = qobject_cast<QComboBox*>(control);
        // A list's text is edited through its line edit, so the paste goes there and the text is
        // read back from there.
        QLineEdit* box = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
        box->setText(QString::fromUtf16(c.before));
        box->setFocus();
        box->setCursorPosition(c.cursor);
        QGuiApplication::clipboard()->setText(c.pasted);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(box->text(), c.after);
    }

    // A constant copied from a spreadsheet cell with its line end saves as one clean line.
    auto* text3 = Control<QLineEdit>(form, "Text3");
    text3->clear();
    QGuiApplication::clipboard()->setText(QStringLiteral("7.5\r\n"));
    QTest::keyClick(text3, Qt::Key_V, Qt::ControlModifier);
    // The read-outs are cleared, so the saved line carries empty frequency and flow fields and
    // shows only the pasted constant.
    Control<QLineEdit>(form, "Text1")->clear();
    Control<QLineEdit>(form, "Text2")->clear();
    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
    QFile log(QStringLiteral("HYDRAVELON.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The constant is saved as "7.5" with the pasted CR LF dropped, so the file holds a single
    // line ending.
    EXPECT_EQ(log.readAll(),
        QByteArray(" cas odectu : 14:05:09 frekvence   pr\xF9tok v litrech  konstanta 7.5\r\n"));
}

TEST(WindowExit, EndsTheProgramWithoutTheUnloadStep)
{
    FakeRS232 line;
    {
        // EndProgramAtOnce is the end callback here; the exit button must end the event loop with
        // code 0.
        Form1 form(line, &EndProgramAtOnce);
        form.show();
        // The click is queued to run inside the event loop that exec starts below, so exec has
        // something to end.
        QTimer::singleShot(
            150, &form, [&form] { QTest::mouseClick(Control(form, "Command3"), Qt::LeftButton); });
        EXPECT_EQ(QApplication::exec(), 0);
        // The window is still visible after exec returned, so the loop ended without the window
        // being closed.
        EXPECT_TRUE(form.isVisible()); // nothing closed it
    }
    // Checked after the form is destroyed: the port is released once in all, by the exit button
    // and not again on destruction.
    EXPECT_EQ(line.ControlCalls(),
        (Calls { { "DTR", { 0, 0 } }, { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));
}

TEST(WindowExit, ClosingTheWindowEndsTheProgramEvenWithTheSaveMessageOpen)
{
    QTemporaryDir workDir;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    // A directory under the save file's name makes the save fail and show its message.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("HYDRAVELON.TXT")));
    FakeRS232 line;
    Form1 form(line, &EndProgramAtOnce);
    form.show();
    QTimer::singleShot(100, &form, [&form] {
        QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
        form.close();
    });
    // Should the message keep the program alive, this ends the loop with another code.
    QObject guard;
    // The guard is the timer's context object, so destroying the guard at the end of the test
    // drops the timer before it can fire in a later loop.
    QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(1); });
    // An exit code of 0 shows that closing the window ended the loop while the message was still
    // open.
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(line.ControlCalls(),
        (Calls { { "DTR", { 0, 0 } }, { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));
    QDir::setCurrent(previousDir);
}

struct Ending {
    const char* name;
    int signal; // 0: the display went away and Qt called exit(1)
    int exitCode;
};

// Lets googletest print a parameter by its name in failure messages.
void PrintTo(const Ending& ending, std::ostream* out)
{
    *out << ending.name;
}

class ProgramEnd : public ::testing::TestWithParam<Ending>
{
};

TEST_P(ProgramEnd, ReleasesThePortAndItsLock)
{
    testing::MeterOnPort device;
    QProcess program;
    // The child's error output goes straight to the test log, while its standard output is read
    // here line by line.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (GetParam().signal == 0) {
        // exit() leaves the program's memory to the system, as it does in the real case; in the
        // sanitizer build that is no leak worth a report.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + u":detect_leaks=0");
        program.setProcessEnvironment(environment);
    }
    // "wait" keeps the child running until a signal arrives; "exit" has it leave through the
    // lost-display path once a line comes on its input.
    program.start(QStringLiteral(HYDRAVELON_WINDOW_CHILD),
        { GetParam().signal != 0 ? u"wait"_qs : u"exit"_qs });
    // The child's first output line is its status once it has tried to open the port.
    ASSERT_TRUE(WaitFor([&] { return program.canReadLine(); }, 20000));
    EXPECT_EQ(program.readLine(), "COM ZAPNUT\n");
    // While the child holds the port, a lock file for the device's path exists and the device end
    // is open.
    const QString lock = testing::LockFileOf(device.SlavePath());
    EXPECT_TRUE(QFile::exists(lock)) << lock.toStdString();
    EXPECT_TRUE(device.Device().SlaveOpen());

    // The signal is sent straight to the child's process id; in the lost-display case a newline on
    // its input triggers the exit instead.
    if (GetParam().signal != 0)
        ::kill(static_cast<pid_t>(program.processId()), GetParam().signal);
    else
        program.write("\n");
    ASSERT_TRUE(program.waitForFinished(20000));
    // A normal exit with the expected code shows that each signal is caught and turned into an
    // orderly end, not a kill.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), GetParam().exitCode);
    EXPECT_FALSE(device.Device().SlaveOpen());
    // After the end, the device is closed and the lock file is gone in every way of ending.
    EXPECT_FALSE(QFile::exists(lock));
}

// Each case runs under its Ending's name, which becomes the test name's suffix.
INSTANTIATE_TEST_SUITE_P(Ways, ProgramEnd,
    ::testing::Values(Ending { "SIGTERM", SIGTERM, 0 }, Ending { "SIGINT", SIGINT, 0 },
        Ending { "SIGHUP", SIGHUP, 0 }, Ending { "LostDisplay", 0, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

// The status tip, made as it is shown.
QString StatusTip(QWidget* label1)
{
    // A ToolTip help event at a point inside the label asks the label to build its tooltip as a
    // hover would. The event needs both the local and the global position.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), label1->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(label1, &hover);
    return label1->toolTip();
}

// The read-outs are drawn grey, in the colour of disabled text, when they show no live reading.
bool DrawnGrey(const QWidget* readOut)
{
    // Grey means the active text colour is set equal to the disabled one, which is how the
    // read-outs mark a reading that is not current.
    return readOut->palette().color(QPalette::Active, QPalette::Text)
        == readOut->palette().color(QPalette::Disabled, QPalette::Text);
}

// Runs the window over the real serial library on a pseudo-terminal. The device is declared first,
// so it is built before, and destroyed after, the line and the window that use it.
class WindowConnection : public ::testing::Test
{
protected:
    WindowConnection() { form.show(); }
    // Clicks start, requires the status to say the port is on, writes one reading and waits until
    // Text1 shows the expected frequency text.
    void StartAndShow(const char* reading, const char16_t* frequency)
    {
        QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
        ASSERT_EQ(TextOf(label1), u"COM ZAPNUT");
        device.Write(reading);
        ASSERT_TRUE(WaitFor([&] { return TextOf(text1) == QString::fromUtf16(frequency); }));
    }

    testing::MeterOnPort device;
    QtRS232 line;
    Form1 form { line, [] {}, QLocale::c() };
    QWidget* label1 = Control(form, "Label1");
    QWidget* text1 = Control(form, "Text1");
    QWidget* text2 = Control(form, "Text2");
};

TEST_F(WindowConnection, ALostDeviceShowsAnErrorAndGreyReadOutsAndReconnectsByItself)
{
    // The link came after the window; the tip, made as it is shown, names the device.
    EXPECT_EQ(StatusTip(label1), u"COM1 = " + device.SlavePath());
    // A fresh reading draws the read-outs in their normal colour.
    StartAndShow("57", u" 57 Hz");
    EXPECT_FALSE(DrawnGrey(text1));

    // Closing the master end stands for unplugging. The status turns to an error, and the last
    // reading stays shown but grey.
    device.Device().CloseMaster();
    EXPECT_TRUE(WaitFor([&] { return TextOf(label1) == u"COM CHYBA"; }));
    EXPECT_TRUE(StatusTip(label1).contains(u"bylo odpojeno"));
    EXPECT_EQ(TextOf(text1), u" 57 Hz");
    EXPECT_TRUE(DrawnGrey(text1));
    EXPECT_TRUE(DrawnGrey(text2));

    // After the device comes back, the window reopens it by itself, with no click.
    device.Replug();
    EXPECT_TRUE(WaitFor([&] { return TextOf(label1) == u"COM ZAPNUT"; }));
    EXPECT_EQ(StatusTip(label1), u"COM1 = " + device.SlavePath());
    EXPECT_TRUE(DrawnGrey(text1)); // until a reading comes
    device.Write("58");
    EXPECT_TRUE(WaitFor([&] { return TextOf(text1) == u" 58 Hz"; }));
    // One reading clears the grey from both read-outs.
    EXPECT_TRUE(WaitFor([&] { return !DrawnGrey(text1) && !DrawnGrey(text2); }));
}

TEST_F(WindowConnection, TheStatusNamesTheDeviceOpenAndWhyAndAGreyReadOutSaysItIsNotCurrent)
{
    StartAndShow("57", u" 57 Hz");
    const QString opened = device.SlavePath();
    EXPECT_EQ(Accessible(label1, QAccessible::Description), u"COM1 = " + opened);
    // A live reading has no description; one is added only when the read-out goes stale.
    EXPECT_EQ(Accessible(text1, QAccessible::Description), u"");

    // Another device assigned to COM1 while measuring: the status still names the one open.
    testing::PseudoTerminal other;
    // COM1 now leads to another device, but the status keeps naming the device actually open.
    device.Links().Link(1, other.SlavePath());
    EXPECT_EQ(StatusTip(label1), u"COM1 = " + opened);
    EXPECT_EQ(Accessible(label1, QAccessible::Description), u"COM1 = " + opened);
    // The link is set back, so COM1 leads to the measured device again for the reconnect below.
    device.Links().Link(1, opened);

    // Told as the status changes, with no hover.
    device.Device().CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return TextOf(label1) == u"COM CHYBA"; }));
    const QString lost = Accessible(label1, QAccessible::Description);
    // The description names the open device, says it was unplugged, and says the program tries to
    // reopen it every second.
    EXPECT_EQ(lost,
        u"COM1 = " + opened + u"\nZařízení " + opened
            + u" bylo odpojeno. Program ho každou sekundu zkouší znovu otevřít.");
    EXPECT_EQ(label1->toolTip(), lost);
    EXPECT_EQ(Accessible(label1, QAccessible::Name), u"COM CHYBA");
    // The stale read-outs keep their names and gain the "neaktuální" description for a screen
    // reader.
    for (QWidget* readOut : { text1, text2 }) {
        EXPECT_EQ(Accessible(readOut, QAccessible::Description), u"neaktuální");
        EXPECT_EQ(Accessible(readOut, QAccessible::Name),
            readOut == text1 ? u"FREKVENCE IMPULSŮ" : u"PRŮTOK V LITRECH");
    }

    device.Replug();
    ASSERT_TRUE(WaitFor([&] { return TextOf(label1) == u"COM ZAPNUT"; }));
    EXPECT_EQ(Accessible(label1, QAccessible::Description), u"COM1 = " + device.SlavePath());
    EXPECT_EQ(Accessible(text1, QAccessible::Description), u"neaktuální"); // until a reading
    device.Write("58");
    // The flow read-out updates with the frequency, so waiting for its description to clear also
    // covers Text1, which is checked right after.
    EXPECT_TRUE(WaitFor([&] { return Accessible(text2, QAccessible::Description).isEmpty(); }));
    EXPECT_EQ(Accessible(text1, QAccessible::Description), u"");
}

TEST_F(WindowConnection, ReadOutsTurnGreyAfterFiveSecondsWithoutAReading)
{
    // The five seconds count from the reading's arrival, which comes after this timer's start and
    // before the read-out shows it.
    QElapsedTimer sinceReading;
    // Started before the reading is written, so the elapsed time measured below is never shorter
    // than the time since the reading.
    sinceReading.start();
    StartAndShow("57", u" 57 Hz");
    // The grey comes about five seconds after the reading; the 30-second limit leaves room for a
    // slow machine.
    EXPECT_TRUE(WaitFor([&] { return DrawnGrey(text1) && DrawnGrey(text2); }, 30000));
    EXPECT_GE(sinceReading.elapsed(), 5000);
    // Going stale greys the read-outs but keeps their text and leaves the port on.
    EXPECT_EQ(TextOf(text1), u" 57 Hz");
    EXPECT_EQ(TextOf(label1), u"COM ZAPNUT");
    device.Write("58");
    EXPECT_TRUE(WaitFor([&] { return !DrawnGrey(text1) && !DrawnGrey(text2); }));

    // A stop draws the blanks normally.
    QTest::mouseClick(Control(form, "Command2"), Qt::LeftButton);
    // After a stop the read-outs are blank, and blank read-outs are drawn in the normal colour.
    EXPECT_FALSE(DrawnGrey(text1));
}

TEST_F(WindowConnection, AFailedStartSaysWhyInTheStatusTip)
{
    // COM1 is linked to a path that does not exist, so starting fails with a missing-device
    // reason.
    device.Links().Link(1, QStringLiteral("/nonexistent/ttyUSB9"));
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(TextOf(label1), u"COM CHYBA");
    // The tip's first line names the port, the path and the short reason; the second explains that
    // the link leads nowhere.
    EXPECT_TRUE(StatusTip(label1).startsWith(
        u"COM1 = /nonexistent/ttyUSB9 (zařízení neexistuje)\nOdkaz COM1 vede na "
        u"/nonexistent/ttyUSB9, které neexistuje"))
        << StatusTip(label1).toStdString();

    // The tip follows the first list; a stop clears the reason.
    Control<QComboBox>(form, "Combo1")->setEditText(QStringLiteral("3 COM3"));
    // With no link for COM3, the tip names /dev/ttyS2.
    EXPECT_TRUE(StatusTip(label1).startsWith(u"COM3 = /dev/ttyS2\n"));
    QTest::mouseClick(Control(form, "Command2"), Qt::LeftButton);
    // The stop cleared the failure reason, leaving only the port line.
    EXPECT_EQ(StatusTip(label1), u"COM3 = /dev/ttyS2");
}

TEST(ProgramAsAnotherUser, AStartWithoutRightsToTheDeviceSaysAccessWasDenied)
{
    // The device is refused to an ordinary user only; root may open anything.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the program as a user without rights to the device";
    testing::MeterOnPort device;
    // The configuration folders are made readable and traversable for other users, so the
    // unprivileged child can still find the port links.
    for (const char16_t* folder : { u"", u"/hydravelon", u"/hydravelon/ports" })
        QFile::setPermissions(device.Links().ConfigHome() + QString::fromUtf16(folder),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther
                | QFile::ExeOther);
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // setpriv runs the window child as uid and gid 65534 with no supplementary groups, so it lacks
    // rights to the device.
    program.start(QStringLiteral("setpriv"),
        { u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs, u"--"_qs,
            QStringLiteral(HYDRAVELON_WINDOW_CHILD), u"wait"_qs });
    ASSERT_TRUE(
        WaitFor([&] { return program.bytesAvailable() > 0 && program.canReadLine(); }, 20000));
    // The first line reports the error status, and the next line gives the access-denied reason
    // with the device path.
    EXPECT_EQ(program.readLine(), "COM CHYBA\n");
    ASSERT_TRUE(WaitFor([&] { return program.canReadLine(); }));
    EXPECT_TRUE(QString::fromUtf8(program.readLine())
                    .contains(u"Přístup k " + device.SlavePath() + u" byl odepřen"));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    EXPECT_TRUE(program.waitForFinished(20000));
}

// Right-clicks `target` and, once its menu is up, picks the first item with Down and Enter.
// Returns the menu's items.
QStringList PickFirstOfContextMenu(QWidget* target)
{
    // Filled by the timer below. The timer can only fill it before the function returns if it
    // fires inside the event loop that the menu runs during sendEvent.
    QStringList items;
    QTimer::singleShot(200, [&items] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // If no popup is up, nothing is picked and the list stays empty, which callers catch with
        // an assertion.
        if (!menu)
            return;
        for (const QAction* action : menu->actions())
            items << action->text();
        // Down highlights the first item and Return triggers it.
        QTest::keyClick(menu, Qt::Key_Down);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // What the window system sends on a right click; it goes up to the parents until taken.
    QContextMenuEvent click(
        QContextMenuEvent::Mouse, QPoint(4, 4), target->mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(target, &click);
    return items;
}

TEST_F(WindowTest, TheRecordWindowOpensFromTheContextMenusAndCtrlGAndLeavesTheFocusHere)
{
    // No record window exists before the first menu opens one.
    EXPECT_EQ(RecordWindowOf(), nullptr);
    for (const char* target : { "Frame1", "Label2", "Frame3", "Label1" }) {
        SCOPED_TRACE(target);
        const QStringList items = PickFirstOfContextMenu(Control(form, target));
        ASSERT_FALSE(items.isEmpty());
        EXPECT_EQ(items.front(), u"Průběh měření…");
        QWidget* record = RecordWindowOf();
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(record->isVisible());
        EXPECT_EQ(record->windowTitle(), u"Průběh měření");
        // Opening the record window leaves the main window active, so typing keeps going to the
        // main window.
        EXPECT_EQ(QApplication::activeWindow(), &form);
        // Beside the main window where the screen has room; on the screen in any case.
        const QRect screen = form.screen()->availableGeometry();
        // The placement beside the window is checked only when the screen has room to its right;
        // the left edge is always checked.
        if (form.frameGeometry().right() + record->frameGeometry().width() < screen.right()) {
            EXPECT_GT(record->frameGeometry().left(), form.frameGeometry().right());
        }
        EXPECT_GE(record->frameGeometry().left(), screen.left());
        // Closing it each round lets the next target's menu open it again and be checked anew.
        record->close();
    }

    // The read-outs keep their own menu, with the item on top.
    const QStringList items = PickFirstOfContextMenu(Control(form, "Text1"));
    // The read-out's menu keeps its usual edit items below the added one, so it has more than
    // three items.
    ASSERT_GT(items.size(), 3);
    EXPECT_EQ(items.front(), u"Průběh měření…");
    EXPECT_TRUE(RecordWindowOf()->isVisible());
    RecordWindowOf()->close();

    // Ctrl+G on the main window opens the record window without moving the focus there.
    QTest::keyClick(&form, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(RecordWindowOf()->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), &form);

    // Closing the main window closes it too.
    form.close();
    EXPECT_FALSE(RecordWindowOf()->isVisible());
}

TEST_F(WindowConnection, TextsOfThirtyTwoThousandCharactersInEveryBoxStillMeasureAndSave)
{
    QTemporaryDir workDir;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    // Pads a text with 'x' to exactly 32767 characters. Lists keep their valid text at the start,
    // and the constant keeps "7.5".
    const auto padded = [](const char16_t* start) -> QString {
        const QString text = QString::fromUtf16(start);
        return text + QString(32767 - text.size(), u'x');
    };
    const struct {
        const char* box;
        QString text;
    } pasted[] = {
        { "Text3", padded(u"7.5") },
        { "Combo1", padded(u"1 COM1 ") },
        { "Combo2", padded(u"1200 ") },
        { "Combo3", padded(u"0 no parity ") },
        { "Combo4", padded(u"8 bits ") },
        { "Combo5", padded(u"0 stop1 ") },
        { "Combo6", padded(u"1 buffer ") },
    };
    for (const auto& p : pasted) {
        QWidget* control = Control(form, p.box);
        auto* combo = qobject_cast<QComboBox*>(control);
        QLineEdit* box = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(control);
        box->clear();
        box->setFocus();
        QGuiApplication::clipboard()->setText(p.text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        // ASSERT_EQ stops the test if a box cut the pasted text, since the later checks rely on
        // the full length.
        ASSERT_EQ(box->text().size(), 32767) << p.box;
    }
    StartAndShow("57", u" 57 Hz");
    // Only the leading 7.5 of the padded constant counts: 57 / 7.5 = 7.6.
    EXPECT_EQ(TextOf(text2), u"7.6");
    // A few more readings with all of it, each shown before the next is sent.
    for (const char* value : { "58", "59", "60" }) {
        device.Write(value);
        const QString shown = u' ' + QString::fromLatin1(value) + u" Hz";
        ASSERT_TRUE(WaitFor([&] { return TextOf(text1) == shown; }));
    }
    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);

    QFile log(QStringLiteral("HYDRAVELON.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray line = log.readAll();
    // The constant is saved whole: 32767 characters minus "7.5" leaves 32764 x's, followed by CR
    // LF.
    EXPECT_TRUE(line.endsWith(QByteArray(" konstanta 7.5" + QByteArray(32764, 'x') + "\r\n")));
    // The long texts add no line breaks; the save is still one line.
    EXPECT_EQ(line.count('\n'), 1);
    QDir::setCurrent(previousDir);
}

TEST_F(WindowConnection, TheRecordWindowFollowsThePseudoTerminalsReadings)
{
    // With constant 7.5, the lowest flow among 57, 58 and 60 Hz is 57 / 7.5 = 7.6.
    Control<QLineEdit>(form, "Text3")->setText(QStringLiteral("7.5"));
    StartAndShow("57", u" 57 Hz");
    form.OpenRecordWindow();
    QWidget* record = RecordWindowOf();
    ASSERT_NE(record, nullptr);
    for (const char* reading : { "58", "60" }) {
        device.Write(reading);
        ASSERT_TRUE(WaitFor([&] { return TextOf(text1).contains(QLatin1StringView(reading)); }));
    }
    // The start's reading and the two written afterwards make three, with 60 the highest
    // frequency.
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(*record, "Readings")) == u"3"; }));
    EXPECT_EQ(TextOf(Control(*record, "FrequencyMaximum")), u"60");
    // Among the record window's Czech texts, in Czech form, whatever the main window's locale.
    EXPECT_EQ(TextOf(Control(*record, "FlowMinimum")), u"7,6");

    // A stop ends the session and keeps it to look at; a new start begins another.
    QTest::mouseClick(Control(form, "Command2"), Qt::LeftButton);
    // Written after the stop; the session kept to look at must not count it.
    device.Device().WriteSome("61");
    // Once the device is closed nothing more can be read; what was read before is handled.
    ASSERT_TRUE(WaitFor([&] { return !device.Device().SlaveOpen(); }));
    // Whatever was queued before the device closed is handled now, so the count below is final.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(TextOf(Control(*record, "Readings")), u"3");
    StartAndShow("62", u" 62 Hz");
    // The new start begins another session, which counts from its first reading.
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(*record, "Readings")) == u"1"; }));
}

TEST(WindowExit, TheRecordWindowNeitherKeepsNorDelaysTheEnd)
{
    // Ending through the exit button and closing the window are each checked, each with a fresh
    // line and a fresh form.
    for (const bool exitButton : { true, false }) {
        SCOPED_TRACE(exitButton ? "exit" : "close");
        FakeRS232 line;
        auto form = std::make_unique<Form1>(line, &EndProgramAtOnce);
        form->show();
        QTimer::singleShot(100, form.get(), [&form, exitButton] {
            // The record window is opened inside the event loop, right before the ending, so it is
            // open when the loop has to end.
            form->OpenRecordWindow();
            if (exitButton)
                QTest::mouseClick(Control(*form, "Command3"), Qt::LeftButton);
            else
                form->close();
        });
        QObject guard;
        QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(1); });
        // Exit code 0 means the loop ended at once; the guard's exit code 1 after five seconds
        // would mean the record window kept it running.
        EXPECT_EQ(QApplication::exec(), 0);
        // The record window still exists after exec returned, but only until the main window is
        // destroyed.
        EXPECT_NE(RecordWindowOf(), nullptr);
        form.reset();
        EXPECT_EQ(RecordWindowOf(), nullptr); // went with the main window
    }
}

class WindowOnAPseudoTerminal : public ::testing::TestWithParam<QLocale::Language>
{
};

TEST_P(WindowOnAPseudoTerminal, MeasuresShowsSavesAndStops)
{
    // Each run uses one locale, so the flow's decimal separator follows that locale's decimal
    // point.
    const QLocale locale(GetParam());
    testing::MeterOnPort device;
    QTemporaryDir workDir;
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(workDir.path());
    QtRS232 line;
    Form1 form(
        line, [] {}, locale, [] { return QTime(14, 5, 9); });
    form.show();

    auto* text3 = Control<QLineEdit>(form, "Text3");
    text3->setFocus();
    // Typed as "7.5", with a point, in both locales; the saved line below keeps it as typed.
    QTest::keyClicks(text3, QStringLiteral("7.5"));
    QTest::mouseClick(Control(form, "Command1"), Qt::LeftButton);
    EXPECT_EQ(TextOf(Control(form, "Label1")), u"COM ZAPNUT");

    device.Write("57");
    EXPECT_TRUE(WaitFor([&] { return TextOf(Control(form, "Text1")) == u" 57 Hz"; }));
    // 57 / 7.5 = 7.6, written with the locale's decimal separator.
    const QString flow = locale.decimalPoint() == u"," ? u"7,6"_qs : u"7.6"_qs;
    EXPECT_EQ(TextOf(Control(form, "Text2")), flow);

    QTest::mouseClick(Control(form, "Command4"), Qt::LeftButton);
    QFile log(QStringLiteral("HYDRAVELON.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The saved line carries the flow as shown, so its decimal separator follows the locale.
    EXPECT_EQ(log.readAll(),
        " cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech " + flow.toLatin1()
            + " konstanta 7.5\r\n");

    QTest::mouseClick(Control(form, "Command2"), Qt::LeftButton);
    // After a stop the status reads "COM VYPNUT " with a trailing space, and each read-out holds a
    // single space.
    EXPECT_EQ(TextOf(Control(form, "Label1")), u"COM VYPNUT ");
    EXPECT_EQ(TextOf(Control(form, "Text1")), u" ");
    EXPECT_EQ(TextOf(Control(form, "Text2")), u" ");
    // The port is closed once the stop has taken effect, which may come after the click.
    EXPECT_TRUE(WaitFor([&] { return !device.Device().SlaveOpen(); }));
    QDir::setCurrent(previousDir);
}

INSTANTIATE_TEST_SUITE_P(Locales, WindowOnAPseudoTerminal,
    ::testing::Values(QLocale::English, QLocale::Czech),
    [](const auto& info) { return QLocale::languageToString(info.param).toStdString(); });

TEST(WindowPicture, SavesAScreenshotThatShowsTheWindowAndItsReadings)
{
    FakeRS232 line;
    Form1 form(
        line, [] {}, QLocale(QLocale::Czech));
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Grabbed before any text is set, as the blank state to compare against.
    const QImage before = form.grab().toImage();
    Control<QLineEdit>(form, "Text1")->setText(QStringLiteral(" 57 Hz"));
    Control<QLineEdit>(form, "Text2")->setText(QStringLiteral("7,6"));
    Control<QLineEdit>(form, "Text3")->setText(QStringLiteral("7.5"));
    const QImage picture = form.grab().toImage();
    // The picture is saved to the path the build defines.
    EXPECT_TRUE(picture.save(QStringLiteral(HYDRAVELON_SCREENSHOT)));

    EXPECT_TRUE(testing::ShowsTheWholeWindow(picture, form));
    // The corner picture stands on its light background at the top-left.
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(239, 235, 222));
    // A reading shows in the read-outs and the constant in its box, where the picture was blank
    // before; the rest stays as it was.
    for (const char* name : { "Text1", "Text2", "Text3" }) {
        SCOPED_TRACE(name);
        const QRect area = testing::AreaIn(picture, form, *Control(form, name));
        // Inset by 4 pixels on each side, so the box's frame is left out and only its inside is
        // counted.
        const QRect inside = area.adjusted(4, 4, -4, -4);
        EXPECT_NE(before.copy(area), picture.copy(area));
        // Before the texts were set, each inside held one colour and no dark pixel, so it was
        // blank.
        EXPECT_EQ(testing::ColoursIn(before, inside), 1);
        EXPECT_EQ(testing::DarkPixelsIn(before, inside), 0);
        // More than 20 dark pixels afterwards shows that the text was drawn, dark on a light
        // background.
        EXPECT_GT(testing::DarkPixelsIn(picture, inside), 20); // the text, drawn dark on light
    }
    for (const char* name : { "Command1", "Command4", "Label1", "Combo1" }) {
        SCOPED_TRACE(name);
        const QRect area = testing::AreaIn(picture, form, *Control(form, name));
        // Controls whose text did not change must match the earlier picture pixel for pixel.
        EXPECT_EQ(before.copy(area), picture.copy(area));
    }
}

} // namespace
} // namespace hydravelon

namespace hydravelon
{
namespace
{

// A frame shows what a group box draws, and draws its picture again when its title, size or looks
// change.
TEST(PictureFrame, LooksAsAGroupBoxDoesAfterEveryChange)
{
    // One window holds the frame and a plain group box side by side, at the same size, so their
    // grabbed areas can be compared.
    QWidget window;
    window.resize(500, 160);
    // A font of the window's own, as the main window has, and not the application's.
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPointSizeF(7.5);
    window.setFont(font);
    // The plain group box takes the frame's title, so both start with the same text.
    PictureFrame frame(QStringLiteral("FREKVENCE IMPULSŮ"), &window);
    QGroupBox box(frame.title(), &window);
    frame.setGeometry(0, 0, 200, 90);
    box.setGeometry(250, 0, 200, 90);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // How far apart the two look: 0 or 1, a translucent edge rounded one level apart.
    const auto apart = [&] {
        QApplication::processEvents();
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        return testing::LargestDifference(shown.copy(frame.geometry()), shown.copy(box.geometry()));
    };
    EXPECT_LE(apart(), 1);
    // Every change below is applied to both widgets before they are compared again.
    for (QGroupBox* each : std::initializer_list<QGroupBox*> { &frame, &box })
        each->setTitle(QStringLiteral("PRŮTOK V LITRECH"));
    EXPECT_LE(apart(), 1);
    for (QGroupBox* each : std::initializer_list<QGroupBox*> { &frame, &box })
        each->resize(230, 150);
    EXPECT_LE(apart(), 1);
    QPalette red = frame.palette();
    red.setColor(QPalette::WindowText, Qt::red);
    // The palette changes both the text colour and the background, so both must reach the frame's
    // picture.
    red.setColor(QPalette::Window, Qt::yellow);
    for (QGroupBox* each : std::initializer_list<QGroupBox*> { &frame, &box })
        each->setPalette(red);
    EXPECT_LE(apart(), 1);
    // Disabled widgets draw in the palette's disabled colours; the frame must redraw for this
    // change as well.
    for (QGroupBox* each : std::initializer_list<QGroupBox*> { &frame, &box })
        each->setEnabled(false);
    EXPECT_LE(apart(), 1);
}

} // namespace
} // namespace hydravelon
