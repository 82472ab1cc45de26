/*
 * Puts test questions to two oracle scripts through the host's shell and hands back what they
 * print. The JavaScript path checks for node, vets the questions, then pipes the whole batch into
 * one run. Its failures are recorded in the running test and yield empty strings.
 */
#include "matter_js_oracle.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>

#include "host_tools.h"

namespace mattertest {

namespace {

/* Questions are numbers, hex and command words: nothing the shell reads. */
bool plain(const std::string &question)
{
    if (question.empty()) return false;
    for (char c : question)
        if (!isalnum((unsigned char)c) && c != ' ') return false;
    return true;
}

} // namespace

std::vector<std::string> matter_js(const std::vector<std::string> &questions)
{
    // One empty string per question, so a result has as many entries as there were questions on
    // failure too; the single-question overload relies on this for its [0].
    const std::vector<std::string> none(questions.size());
    if (fwtest::shell("command -v node").status != 0) {
        ADD_FAILURE() << "node is not installed: `make setup` installs it and the Matter JavaScript packages the "
                         "interop check needs";
        return none;
    }
    // printf repeats its format for each argument: "reduce 0a" and "mul 2 G" reach node as two
    // lines.
    std::string command = "printf '%s\\n'";
    for (const std::string &q : questions) {
        if (!plain(q)) {
            ADD_FAILURE() << "not a question for the Matter JavaScript packages: \"" << q << "\"";
            return none;
        }
        command += " '" + q + "'";
    }
    /* Standard error apart, so that a warning of node's cannot pass for an
     * answer. */
    fwtest::TempDir dir("matter_js");
    fwtest::Shell r =
        fwtest::shell("(" + command + " | node '" VELMO_MATTER_JS_ORACLE "' - 2>'" + dir.file("err") + "')");
    const fwtest::Bytes err = dir.read("err");
    const std::string message(err.begin(), err.end());
    if (r.status != 0) {
        ADD_FAILURE() << "the Matter JavaScript packages gave no answer (exit status "
                      << (WIFEXITED(r.status) ? WEXITSTATUS(r.status) : r.status) << "): " << message << r.output;
        return none;
    }
    std::vector<std::string> answers = fwtest::split(r.output, '\n');
    // Answers pair with questions by position alone, so a missing or extra line would shift the
    // others.
    if (answers.size() != questions.size()) {
        ADD_FAILURE() << questions.size() << " questions but " << answers.size()
                      << " answers from the Matter JavaScript packages: " << r.output << message;
        return none;
    }
    return answers;
}

std::string matter_js(const std::string &question) { return matter_js(std::vector<std::string> {question})[0]; }

std::string matter_oracle(const std::string &question)
{
    // Left unquoted so that the shell splits it: "reduce 0a" arrives as two arguments.
    fwtest::Shell r = fwtest::shell("python3 '" VELMO_MATTER_ORACLE "' " + question);
    EXPECT_EQ(r.status, 0) << r.output;
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

} // namespace mattertest
