#pragma once

#include <QtGlobal>

/// True when the minute of the day `hour`:`minute` lies in the daily window from the start to the end (start minute
/// inside, end minute outside; a start after the end runs past midnight; equal start and end make an empty window).
/// Values far outside 0-23 and 0-59 give no meaningful window but are safe.
bool isInsideDailyWindow(qint64 hour, qint64 minute, qint64 startHour, qint64 startMinute, qint64 endHour,
                         qint64 endMinute);
