#pragma once

#include <QDateTime>

// Whether the process that began an attempt still runs. Only a process of this machine can be
// looked at; a row of another bench is Unknown.
enum class ProcessState { Alive, Gone, Unknown };

// `started` is when the attempt began: a process with the same id that started later is another
// program that was given the id after the first one ended (after a reboot, say).
ProcessState localProcessState(qint64 pid, const QDateTime &started);
