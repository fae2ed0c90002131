#include "platform/AudioAsset.h"

#include <QFile>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

double AudioAsset::durationSeconds(const QString &path)
{
    constexpr double unknown = std::numeric_limits<double>::quiet_NaN();
    // A file that is not audio is an expected input here; FFmpeg's complaints would only be noise.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext *context = nullptr;
    if (avformat_open_input(&context, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return unknown;
    double seconds = unknown;
    // Some containers only know their length once a few packets have been read.
    if (avformat_find_stream_info(context, nullptr) >= 0 && context->duration != AV_NOPTS_VALUE)
        seconds = double(context->duration) / AV_TIME_BASE;
    avformat_close_input(&context);
    return seconds;
}
