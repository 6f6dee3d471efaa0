// The bound on guessing the operator's password, on a clock the test moves.
#include "rules/PasswordGuesses.h"

#include <QTest>

#include <vector>

namespace {

// One step: at atMs, either a password is given (wrong or right) or the wait
// left is only looked at; waitLeft is what waitLeftMs answers afterwards
// (-1: nothing, a password may be tried).
struct Step
{
    enum Kind { Wrong, Right, Look } kind;
    qint64 atMs;
    qint64 waitLeft;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)

class TestPasswordGuesses final : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
};

void TestPasswordGuesses::steps_data()
{
    QTest::addColumn<std::vector<Step>>("steps");
    // Limits for every row: 3 free, then 1 s doubling up to 5 s.
    QTest::newRow("wrong ones below the bound cost nothing")
        << std::vector<Step>{{Step::Wrong, 0, -1}, {Step::Wrong, 10, -1}};
    QTest::newRow("the third wrong one in a row starts the first wait")
        << std::vector<Step>{{Step::Wrong, 0, -1},
                             {Step::Wrong, 0, -1},
                             {Step::Wrong, 100, 1000},
                             {Step::Look, 600, 500},
                             {Step::Look, 1100, -1}};
    QTest::newRow("each further wrong one doubles the wait, up to the ceiling")
        << std::vector<Step>{{Step::Wrong, 0, -1},      {Step::Wrong, 0, -1},
                             {Step::Wrong, 0, 1000},    {Step::Wrong, 1000, 2000},
                             {Step::Wrong, 3000, 4000}, {Step::Wrong, 7000, 5000},
                             {Step::Wrong, 12000, 5000}};
    QTest::newRow("the right password after the wait starts the count again") << std::vector<Step>{
        {Step::Wrong, 0, -1},     {Step::Wrong, 0, -1},    {Step::Wrong, 0, 1000},
        {Step::Right, 1000, -1},  {Step::Wrong, 1000, -1}, {Step::Wrong, 1000, -1},
        {Step::Wrong, 1000, 1000}};
    QTest::newRow("a right one between wrong ones breaks the row")
        << std::vector<Step>{{Step::Wrong, 0, -1},
                             {Step::Wrong, 0, -1},
                             {Step::Right, 0, -1},
                             {Step::Wrong, 0, -1},
                             {Step::Wrong, 0, -1}};
}

void TestPasswordGuesses::steps()
{
    QFETCH(std::vector<Step>, steps);
    PasswordGuesses guesses(PasswordGuesses::Limits{3, 1000, 5000});
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.kind == Step::Wrong)
            guesses.wrong(step.atMs);
        else if (step.kind == Step::Right)
            guesses.right();
        const std::optional<std::int64_t> left = guesses.waitLeftMs(step.atMs);
        QVERIFY2(left.value_or(-1) == step.waitLeft,
                 qPrintable(QStringLiteral("step %1: %2 ms left, %3 expected")
                                .arg(i)
                                .arg(left.value_or(-1))
                                .arg(step.waitLeft)));
    }
}

QTEST_APPLESS_MAIN(TestPasswordGuesses)
#include "TestPasswordGuesses.moc"
