/*
 * Gives each editor test a fixture whose constructor replaces the editor's dialog callbacks with
 * lambdas that record what was asked and answer from queues the test fills. A test queues answers,
 * inputs or chosen files before the action that asks, then checks the recorded lists; each queued
 * value is used once, front first.
 */
#pragma once

// A file editor whose questions, messages and file dialogs are answered by the test.

#include "editor/CodeEditor.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace qd::test {

class CodeEditorFixture : public ::testing::Test {
protected:
    CodeEditorFixture()
    {
        editor.resize(400, 300);
        editor.SetWordWrap(false);
        // With no queued answer the question returns eaCancel, so an unexpected question cancels.
        editor.Dialogs.Confirm = [this](QWidget *, const QString &message, const QString &) {
            questions.append(message);
            if (answers.empty())
                return int(eaCancel);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        };
        editor.Dialogs.Message
            = [this](QWidget *, const QString &message, bool) { messages.append(message); };
        editor.Dialogs.InputQuery
            = [this](QWidget *, const QString &, const QString &prompt, QString &value) {
                  prompts.append(prompt);
                  // With no queued input the query reports false and leaves value untouched.
                  if (inputs.empty())
                      return false;
                  value = inputs.front();
                  inputs.pop_front();
                  return true;
              };
        editor.Dialogs.ChooseFile = [this](QWidget *, const TFileDialogRequest &request) {
            fileRequests.append(request.Caption);
            // With no queued file the dialog returns an empty name.
            if (chosenFiles.empty())
                return QString();
            const QString name = chosenFiles.front();
            chosenFiles.pop_front();
            return name;
        };
    }

    QString path(const QString &name) const { return dir.filePath(name); }

    static QByteArray readBytes(const QString &fileName)
    {
        QFile file(fileName);
        // A marker replaces an unreadable file's contents, so comparisons with expected bytes
        // fail.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    static void writeBytes(const QString &fileName, const QByteArray &bytes)
    {
        QFile file(fileName);
        // ASSERT_ here ends only this helper; the caller goes on after a failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // Declared first, so it is destroyed after the editor.
    QTemporaryDir dir;
    TCodeEditor editor;
    std::deque<int> answers;
    std::deque<QString> inputs;
    std::deque<QString> chosenFiles;
    QStringList questions;
    QStringList messages;
    QStringList prompts;
    QStringList fileRequests;
};

} // namespace qd::test
