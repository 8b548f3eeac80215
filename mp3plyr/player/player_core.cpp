#include "mp3plyr/player/player_core.h"

#include "mp3plyr/errors.h"
#include "mp3plyr/input/file_stream.h"
#include "mp3plyr/input/location.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

namespace pt4 {

TMP3PlayerCore::TMP3PlayerCore(TMP3Player& player) : owner(player)
{
    soundOut.NotifyInterval = settings.changePosStep;
    soundOut.OnException = [this](const void*, const std::exception_ptr& error, bool& handled) {
        HandOverException(error, handled);
    };
    soundOut.SetOnNotify([this](TSoundOut&) { NotifyPosition(); });
    // A lost sound server is said once; play keeps its file, position and status meanwhile.
    soundOut.OnDeviceLost = [this](const std::exception_ptr& loss) {
        TMPMessage message;
        message.Msg = MP_DEVICE_LOST;
        message.Error = loss;
        window.PostPlain(std::move(message));
    };
    thread.OnException = [this](const void*, const std::exception_ptr& error, bool& handled) {
        HandOverException(error, handled);
    };
    thread.Resume();
}

TMP3PlayerCore::~TMP3PlayerCore()
{
    window.Destroy();
}

void TMP3PlayerCore::Enter(TTransport next)
{
    const bool endOfPlay = (transport_ == TTransport::Playing || transport_ == TTransport::Paused) &&
                           next != TTransport::Playing && next != TTransport::Paused;
    transport_ = next;
    window.PostUnique(MP_STATUS);
    if (endOfPlay) {
        // The stop has renewed the id: the playback that ended had the one before.
        endingId = previousId_;
        endPending = true;
        window.PostUnique(MP_END_PLAY);
    }
}

void TMP3PlayerCore::Renew()
{
    previousId_ = playback->Id;
    playback->Id = NewId();
    currentId_ = playback->Id;
}

std::unique_ptr<TPlayback> TMP3PlayerCore::TakePlayback()
{
    currentId_ = 0;
    std::unique_ptr<TPlayback> gone = std::move(playback);
    Publish();
    return gone;
}

void TMP3PlayerCore::ResetCounters()
{
    TPlayback& p = *playback;
    p.PcmPending = 0;
    p.Source->ForgetPendingFrame();
    p.PlayedBytes = 0;
    p.WrittenBytes = 0;
    p.PositionMs = 0;
    ForgetNext();
    p.Titles.clear();
    // What was queued of the previous files is gone: the open file is the one heard now.
    p.Heard.clear();
    Publish();
}

void TMP3PlayerCore::UpdatePosition()
{
    std::lock_guard held(lock);
    CountPlayed();
}

void TMP3PlayerCore::CountPlayed()
{
    if (!playback || !soundOut.Active())
        return;
    try {
        AdvancePlayed();
    } catch (const EMP3Error&) {
        // A lost sound server: the position stays where it was. The worker's next write reports
        // the loss once and ends play; a position query per timer tick must not repeat it.
        return;
    }
}

void TMP3PlayerCore::AdvancePlayed()
{
    TPlayback& p = *playback;
    p.PlayedBytes += soundOut.GetDoneBytes();
    while (!p.Heard.empty() && p.PlayedBytes >= p.Heard.front().EndBytes)
        CompleteChange();
    bool titled = false;
    while (!p.Titles.empty() && p.Titles.front().Written && p.PlayedBytes >= p.Titles.front().AtBytes) {
        p.HeardTitle = std::move(p.Titles.front().Title);
        p.Titles.pop_front();
        titled = true;
    }
    if (titled)
        Publish();
    const int64_t bitsPerSecond =
        int64_t(soundOut.SampleRate()) * soundOut.Channels() * soundOut.BitsPerSample();
    // A station played for 50 days holds at the largest position rather than wrap.
    if (bitsPerSecond > 0)
        p.PositionMs = uint32_t(std::min<int64_t>(p.PlayedBytes * 1000 * 8 / bitsPerSecond, UINT32_MAX));
}

// The first sample of the next file is being heard: from here on the player shows it.
void TMP3PlayerCore::CompleteChange()
{
    TPlayback& p = *playback;
    const int64_t end = p.Heard.front().EndBytes;
    p.Heard.pop_front();
    p.PlayedBytes = std::max<int64_t>(p.PlayedBytes - end, 0);
    p.WrittenBytes = std::max<int64_t>(p.WrittenBytes - end, 0);
    for (TPlayback::THeardFile& later : p.Heard)
        later.EndBytes -= end;
    Publish();
}

// The worker has decoded up to the reader's read point: a station title whose audio begins by
// then is marked where that audio goes to the output, and waits there to be heard.
void TMP3PlayerCore::NoteTitles(TPlayback& p)
{
    if (titlesChanged.exchange(false)) {
        if (p.Titles.size() >= TPlayback::kMaxTitleMarks)
            p.Titles.pop_front();
        p.Titles.push_back({p.Live->StreamTitle(), p.Live->TitleOffset()});
    }
    const uint64_t decoded = uint64_t(std::max<int64_t>(p.Source->Reader().Position(), 0));
    bool titled = false;
    for (TPlayback::TTitleMark& mark : p.Titles) {
        if (mark.Written || (mark.StreamOffset > decoded && !p.HeardTitle.empty()))
            continue;
        mark.Written = true;
        mark.AtBytes = p.WrittenBytes;
        if (p.HeardTitle.empty() || !soundOut.Active() || mark.AtBytes <= p.PlayedBytes) {
            // The station's first title, or nothing plays yet: the title holds at once.
            p.HeardTitle = mark.Title;
            mark.AtBytes = -1;
            titled = true;
        }
    }
    while (!p.Titles.empty() && p.Titles.front().AtBytes < 0)
        p.Titles.pop_front();
    if (titled)
        Publish();
}

bool TMP3PlayerCore::ReturnToHeard()
{
    TPlayback& p = *playback;
    ForgetNext();
    if (p.Heard.empty())
        return false;
    const std::string name = p.Heard.front().Shown.FileName;
    TOpenedLocation opened = OpenLocation(name);
    if (!opened.seekable)
        return false; // only seekable files are ever followed by another
    try {
        p.Source->Open(opened.stream.get(), true);
    } catch (...) {
        // Changed on disk since it was heard: the open file stays, from its start.
        p.Source->Open(p.Stream, true);
        throw;
    }
    p.OwnedStream = std::move(opened.stream);
    p.Stream = p.OwnedStream.get();
    p.FileName = name;
    // The owner has been told nothing of the files dropped here: no change of status.
    p.Heard.clear();
    p.PcmPending = 0;
    ApplyLoudness();
    StartFrameCount();
    Publish();
    window.PostUnique(MP_EQUALIZER);
    return true;
}

void TMP3PlayerCore::ForgetNext()
{
    if (!playback)
        return; // closed already (a stop closes a stream that cannot seek)
    TPlayback& p = *playback;
    if (p.Next == TPlayback::TNext::Preparing)
        opener.CancelNext();
    p.Next = TPlayback::TNext::None;
    ++p.NextQuestion; // an answer still on its way is to a question no longer asked
    p.NextFileName.clear();
    p.NextSource.reset();
    p.NextDecoder.reset();
    p.NextStream.reset();
}

std::string TMP3PlayerCore::TitleNow(const TPlayback& p) const
{
    std::string title = p.Source->Info().GetTitle();
    // A station's address may hold a password ("http://user:secret@host"): never shown.
    if (title.empty() && !p.FileName.empty())
        title = std::filesystem::path(ShownLocation(p.FileName)).filename().string();
    return title;
}

TShownFile TMP3PlayerCore::Describe() const
{
    const TPlayback& p = *playback;
    const TMPFrameSource& source = *p.Source;
    TShownFile file;
    file.FileName = p.FileName;
    file.Title = p.HeardTitle.empty() ? TitleNow(p) : p.HeardTitle;
    const std::string station = p.Live ? p.Live->StationName() : std::string();
    file.Artist = station.empty() ? source.Info().GetArtist() : station;
    // A stream that cannot seek has no total time, even once its end has been read.
    file.LengthMs = p.Seekable() ? uint32_t(source.LengthMs()) : 0;
    file.BitRate = source.BitRate();
    file.Layer = source.Layer();
    file.Version = source.Version();
    file.OutSampleRate = source.OutputInfo().SampleRate;
    file.OutChannels = source.OutputInfo().Channels;
    file.OutBits = source.OutputInfo().Bits;
    switch (source.VbrHeader()) {
    case TVbrHeaderKind::Xing: file.VbrHeaderName = "xing"; break;
    case TVbrHeaderKind::Vbri: file.VbrHeaderName = "vbri"; break;
    case TVbrHeaderKind::None: break;
    }
    return file;
}

void TMP3PlayerCore::Publish()
{
    TShownFile file;
    if (playback)
        file = playback->Heard.empty() ? Describe() : playback->Heard.front().Shown;
    if (shown.Publish(std::move(file)))
        window.PostUnique(MP_STATUS);
}

void TMP3PlayerCore::Wake()
{
    std::lock_guard held(wakeLock_);
    thread.WakeEvent.SetEvent();
}

void TMP3PlayerCore::Idle()
{
    std::lock_guard held(wakeLock_);
    thread.WakeEvent.ResetEvent();
}

void TMP3PlayerCore::IdleIfCurrent(uint64_t id)
{
    // One step with the test: an owner that renews the id and wakes the worker meanwhile wakes it
    // after this reset, never before it.
    std::lock_guard held(wakeLock_);
    if (Current(id))
        thread.WakeEvent.ResetEvent();
}

void TMP3PlayerCore::NotifyPosition()
{
    window.PostPlain(MP_POSITION);
}

// Runs on a worker thread: the exception goes to the owner thread as a notice, and the worker
// goes on without waiting for anyone to look at it.
void TMP3PlayerCore::HandOverException(const std::exception_ptr& error, bool& handled)
{
    // Playback ends with this error: the worker must not run into the same failure again and
    // again before the owner has stopped it. A playback that the owner has started since (after
    // a stop) keeps its worker awake.
    const uint64_t id = stepId.load();
    IdleIfCurrent(id);
    {
        std::lock_guard held(handedOverLock);
        handedOver.emplace_back(id, error);
    }
    TMPMessage message;
    message.Msg = MP_ERROR;
    message.WParam = uintptr_t(id);
    message.Error = error;
    window.PostPlain(std::move(message));
    handled = true;
}

void TMP3PlayerCore::ReportOpenFailure(TMP3PlayError error)
{
    // Told at once, with the failure readable during the handler; a status notice still queued
    // would only repeat it.
    window.PurgeMessages(MP_STATUS);
    lastError = std::move(error);
    DeliverStatus();
    lastError.reset();
}

std::string TMP3PlayerCore::ClosedTitle() const
{
    // A location being opened in the background shows as such, not by the last part of its name.
    if (settings.fileName.empty() || Connecting())
        return {};
    return std::filesystem::path(settings.fileName).filename().string();
}

void TMP3PlayerCore::HandleWindowMessage(TMPMessage& message)
{
    switch (message.Msg) {
    case MP_POSITION:
        window.PurgeMessages(MP_POSITION);
        UpdatePosition(); // notices a change of file that has become audible
        // Status and end-of-play notices already queued come first: when the owner reads the
        // position it has been told the status that goes with it (a stop's rewound position
        // follows the stop's own notices).
        if (window.PurgeMessages(MP_STATUS) > 0)
            DeliverStatus();
        if (window.PurgeMessages(MP_END_PLAY) > 0)
            DeliverEndPlay();
        if (owner.OnChangePosition && !destroying)
            owner.OnChangePosition(owner);
        break;
    case MP_ERROR: {
        if (message.Event)
            message.Event->SetEvent();
        const uint64_t id = message.WParam;
        {
            std::lock_guard held(handedOverLock);
            std::erase_if(handedOver, [id](const auto& entry) { return entry.first == id; });
        }
        // The workers of one playback may each run into the same failure (a lost server): it is
        // told once.
        const bool first = settings.errorShownFor != id;
        settings.errorShownFor = id;
        const bool current = Current(id);
        TMP3PlayError error;
        if (first)
            error = DescribeError(message.Error, id, current ? owner.FileName() : std::string());
        // An error of a playback that was stopped or moved before the notice arrived must not
        // stop the playback that followed; it goes with that playback's end if that is still to
        // be told.
        if (!current) {
            if (first && endPending && endingId == id && !endPlayError)
                endPlayError = std::move(error);
            break;
        }
        if (first)
            endPlayError = std::move(error);
        settings.endPlayReason = TMP3EndPlayReason::mepError;
        Stop();
        if (!endPending)
            endPlayError.reset(); // nothing was playing: no end of play to tell it with
        break;
    }
    case MP_END_OF_STREAM: {
        std::unique_lock held(lock);
        if (!playback || playback->Id != message.WParam)
            break;
        settings.endPlayReason = TMP3EndPlayReason::mepEndOfStream;
        // Everything decoded has been played out: the open file is the one heard last.
        while (!playback->Heard.empty())
            CompleteChange();
        const bool seekable = playback->Seekable();
        held.unlock();
        if (seekable)
            Stop();
        else
            Close();
        break;
    }
    case MP_STATUS:
        window.PurgeMessages(MP_STATUS);
        DeliverStatus();
        break;
    case MP_END_PLAY:
        window.PurgeMessages(MP_END_PLAY);
        DeliverEndPlay();
        break;
    case MP_NEED_NEXT: {
        // A change of file heard meanwhile reaches the owner first, so that it answers for the
        // file it knows as the current one.
        UpdatePosition();
        if (window.PurgeMessages(MP_STATUS) > 0)
            DeliverStatus();
        // The worker goes on decoding meanwhile; the owner's handler runs without the lock.
        uint64_t question = 0;
        const auto asked = [&] {
            return playback && playback->Id == message.WParam && playback->Next == TPlayback::TNext::Asked;
        };
        bool ask = false;
        {
            std::lock_guard held(lock);
            ask = asked();
            if (ask)
                question = playback->NextQuestion;
        }
        if (ask && !destroying && owner.OnNeedNext)
            owner.OnNeedNext(owner);
        std::lock_guard held(lock);
        if (asked() && playback->NextQuestion == question)
            playback->Next = TPlayback::TNext::Declined; // no file named: play ends as usual
        ownerActed.SetEvent();
        break;
    }
    case MP_DEVICE_LOST:
        // Told, not decided: play goes on once the server is back. The owner hears it as a change
        // of status, during which LastError holds it.
        lastError = DescribeError(message.Error, currentId_.load(), FileName());
        DeliverStatus();
        lastError.reset();
        break;
    case MP_FRAME_COUNT:
        // A corrected length is news like a new file's: the owner reads it on a change of status.
        if (AdoptFrameCount())
            DeliverStatus();
        break;
    case MP_OPENED: FinishOpening(message.WParam); break;
    case MP_EQUALIZER: {
        window.PurgeMessages(MP_EQUALIZER);
        const bool replay = std::exchange(replayChange, false);
        if (StreamOpen())
            UpdateGainTables();
        if (replay)
            ReplayFromHeard();
        break;
    }
    default: break;
    }
}

void TMP3PlayerCore::NoteAudibleChange()
{
    replayChange = replayChange || transport_ == TTransport::Playing || transport_ == TTransport::Paused;
}

void TMP3PlayerCore::ReplayFromHeard()
{
    const bool sounding = transport_ == TTransport::Playing || transport_ == TTransport::Paused;
    // A station cannot go back: its new settings are heard once the queued sound has played. A
    // file being written has nobody listening ahead of it: going back would write frames twice.
    if (!sounding || !StreamSeekable() || destroying || !playback || playback->PlayingToFile)
        return;
    Seek(int32_t(Position()));
}

void TMP3PlayerCore::ReleaseLiveStream()
{
    TMPLiveStream* stream = liveStream;
    if (!stream)
        return;
    stream->SetOnTitlesChanged(nullptr);
    stream->SetOnStateChanged(nullptr);
    stream->Interrupt();
    std::lock_guard gate(liveLock);
    liveStream = nullptr;
}

void TMP3PlayerCore::StartFrameCount()
{
    TPlayback& p = *playback;
    frameCounter.Cancel();
    p.FrameCount = 0;
    const auto* file = dynamic_cast<const TMPFileStream*>(p.Stream);
    if (!file || !p.Source->LengthEstimated())
        return;
    p.FrameCount = frameCounter.Start(file->FileName(), p.Source->IndexStart(),
                                      [this] { window.PostPlain(MP_FRAME_COUNT); });
}

bool TMP3PlayerCore::AdoptFrameCount()
{
    std::optional<TFrameCounter::TResult> result = frameCounter.Take();
    if (!result)
        return false;
    std::lock_guard held(lock);
    if (!playback || result->Count != playback->FrameCount)
        return false;
    TMPFrameSource& source = *playback->Source;
    const int32_t estimate = source.LengthMs();
    source.AdoptFrameIndex(std::move(result->Offsets));
    if (source.LengthMs() == estimate)
        return false;
    // Told by the caller, with the corrected length in the snapshot by then.
    TShownFile file = playback->Heard.empty() ? Describe() : playback->Heard.front().Shown;
    shown.Publish(std::move(file));
    return true;
}

void TMP3PlayerCore::DeliverStatus()
{
    if (owner.OnChangeStatus && !destroying)
        owner.OnChangeStatus(owner);
}

void TMP3PlayerCore::DeliverEndPlay()
{
    if (!endPlayError && endPending && settings.errorShownFor != endingId) {
        // The playback's failure is still on its way as a notice of its own: it goes with this end.
        std::lock_guard held(handedOverLock);
        for (const auto& [id, error] : handedOver)
            if (id == endingId) {
                endPlayError = DescribeError(error, id);
                settings.errorShownFor = id;
                break;
            }
    }
    endPending = false;
    lastError = std::move(endPlayError);
    endPlayError.reset();
    if (owner.OnEndPlay)
        owner.OnEndPlay(owner, settings.endPlayReason);
    settings.endPlayReason = TMP3EndPlayReason::mepStopped;
    lastError.reset();
}

void TMP3PlayerCore::DecodeStep()
{
    bool ready = true;
    {
        // Enough bytes for a frame are buffered before the step starts, so that the step's reads
        // never wait for the server while holding `lock`; until then the step is retried.
        std::lock_guard gate(liveLock);
        if (liveStream)
            ready = liveStream->WaitForData(liveWant.load(), std::chrono::milliseconds(100));
    }
    std::unique_lock held(lock);
    if (!playback || thread.WakeEvent.WaitFor(0) == kWaitTimeout)
        return; // an owner operation idled the worker meanwhile
    TPlayback& p = *playback;
    if (p.Live && !StationReady(p, ready))
        return;
    stepId = p.Id;
    if (p.PcmPending == 0) {
        TFrameOutcome outcome = TFrameOutcome::Skipped;
        try {
            outcome = p.Source->ProduceFrame(p.Pcm.data());
        } catch (const EStreamCancelled&) {
            throw;
        } catch (const EMP3Error&) {
            // A station that has ended for good still has its last seconds queued: they are
            // heard before the end is told. A stop or seek meanwhile leaves nothing to tell.
            if (p.Live && !PlayOutQueued(held))
                return;
            throw;
        }
        switch (outcome) {
        case TFrameOutcome::EndOfData:
            if (ContinueWithNext(held))
                return;
            if (FinishEndOfData(held))
                window.PostPlain(MP_END_OF_STREAM, uintptr_t(p.Id));
            return;
        case TFrameOutcome::Skipped: return;
        case TFrameOutcome::Frame: p.PcmPending = p.Source->LastFrameBytes(); break;
        }
        if (p.Live && !FollowFormat(held))
            return; // stopped or moved meanwhile: `p` is gone
        if (p.Live)
            NoteTitles(p);
        AskNextSoon(p);
    }
    if (soundOut.CanWrite()) {
        const int32_t taken = soundOut.Write(p.Pcm.data(), p.PcmPending);
        p.PcmPending -= taken;
        p.WrittenBytes += taken;
        std::memmove(p.Pcm.data(), p.Pcm.data() + taken, size_t(p.PcmPending));
        if (soundOut.FreeSpacePercent() <= 25)
            std::this_thread::yield();
    } else {
        Idle();
        soundOut.SetNotifyEvent(&thread.WakeEvent);
        // A live stream buffers ahead on its own; a read-ahead here would wait for the server.
        if (!p.Live)
            p.Source->ReadAhead();
    }
}

void TMP3PlayerCore::AskNextSoon(TPlayback& p)
{
    // Early enough for a slow disk or network folder to open the file to follow while this
    // one plays on: the output holds its own second or two beyond this. A file shorter than
    // this asks at once.
    constexpr int32_t kAskAheadMs = 6000;
    if (p.Next != TPlayback::TNext::None || !p.Seekable() || destroying ||
        p.Source->RemainingMs() > kAskAheadMs)
        return;
    p.Next = TPlayback::TNext::Asked;
    ++p.NextQuestion;
    window.PostPlain(MP_NEED_NEXT, uintptr_t(p.Id));
}

// At the end of the data: goes on with the file to follow when the owner named one of the same
// output format, in the same sound stream. True when decoding goes on (with the next file, or
// after a stop or seek made meanwhile); false when play is to end as usual. The lock is let go
// while the owner answers and while the opening thread opens the file; the worker itself never
// opens one.
bool TMP3PlayerCore::ContinueWithNext(std::unique_lock<std::mutex>& held)
{
    using namespace std::chrono_literals;
    TPlayback* p = playback.get();
    if (!p->Seekable() || destroying)
        return false;
    const uint64_t id = p->Id;
    // After a stop, seek or close made while the lock was let go, `p` is not to be used.
    const auto interrupted = [&] {
        return !playback || playback->Id != id || thread.WakeEvent.WaitFor(0) == kWaitTimeout;
    };
    if (p->Next == TPlayback::TNext::None) {
        // The data ended sooner than its length said: asked now.
        p->Next = TPlayback::TNext::Asked;
        ++p->NextQuestion;
        window.PostPlain(MP_NEED_NEXT, uintptr_t(id));
    }
    // An owner that does not answer within a second (a modal dialog, say) gets the usual end;
    // a file being opened is waited for.
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (p->Next == TPlayback::TNext::Asked || p->Next == TPlayback::TNext::Preparing) {
        int32_t wait = kInfinite;
        if (p->Next == TPlayback::TNext::Asked) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            wait = int32_t(left.count());
        }
        ownerActed.ResetEvent();
        held.unlock();
        ownerActed.WaitFor(wait);
        held.lock();
        if (interrupted())
            return true;
    }
    if (p->Next != TPlayback::TNext::Ready) {
        p->Next = TPlayback::TNext::Declined;
        return false;
    }
    TakeNext(*p);
    return true;
}

// The file to follow, opened and probed on the opening thread, takes the exhausted one's place.
void TMP3PlayerCore::TakeNext(TPlayback& p)
{
    p.Heard.push_back({Describe(), p.WrittenBytes});
    std::unique_ptr<TMPFrameSource> finished = std::exchange(p.Source, std::move(p.NextSource));
    std::unique_ptr<TMPStream> finishedStream = std::exchange(p.OwnedStream, std::move(p.NextStream));
    finished.reset(); // before the stream it reads
    p.Source->UseDecoder(decoder);
    p.NextDecoder.reset();
    p.Stream = p.OwnedStream.get();
    p.FileName = std::move(p.NextFileName);
    p.NextFileName.clear();
    p.PcmPending = 0;
    p.Next = TPlayback::TNext::None;
    ApplyLoudness();
    StartFrameCount();
    window.PostUnique(MP_EQUALIZER);
}

bool TMP3PlayerCore::PlayOutQueued(std::unique_lock<std::mutex>& held)
{
    const uint64_t id = playback->Id;
    soundOut.SetNotifyEvent(nullptr);
    soundOut.Flush();
    while (!soundOut.WaitForDone(0)) {
        ownerActed.ResetEvent();
        held.unlock();
        soundOut.WaitForDoneOr(ownerActed);
        held.lock();
        if (!playback || playback->Id != id || thread.WakeEvent.WaitFor(0) == kWaitTimeout)
            return false;
    }
    return true;
}

// Plays out what is queued and idles the worker. The lock is let go while it waits, so that
// pause, resume, stop and seek are not held up by the last two seconds of sound (a paused output
// would otherwise never finish while the owner waits for the lock to resume it). False when a
// stop or seek made meanwhile means the end of data no longer holds.
bool TMP3PlayerCore::FinishEndOfData(std::unique_lock<std::mutex>& held)
{
    if (!PlayOutQueued(held))
        return false;
    Idle();
    return true;
}

} // namespace pt4
