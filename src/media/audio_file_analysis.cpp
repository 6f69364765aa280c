/*
 * Decodes a file on a second thread while the calling thread analyses it, with a bounded queue of
 * sample blocks between them. The producer fills blocks and ends with finish(), passing on any
 * exception; the consumer takes them with pop(), feeds the analyser and reports progress. When the
 * consumer leaves, by return or by exception, the queue is abandoned and the producer joined
 * before anything it uses is destroyed.
 */
#include "media/audio_file_analysis.hpp"

#include "audio/audio_analyzer.hpp"
#include "media/audio_file_decoder.hpp"

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

namespace {

// Decoding and analysing cost about the same; on two cores they overlap, the
// decoder filling a few blocks ahead of the analyser. Blocks are recycled.
class BlockQueue {
public:
    static constexpr std::size_t kBlockSamples = 32768;
    static constexpr std::size_t kDepth = 6;

    // Producer side. False when the consumer has gone.
    bool push(std::vector<float>&& block) {
        std::unique_lock lock(mutex_);
        // Waiting here when six blocks are queued bounds the memory used when decoding outruns the
        // analysis; abandon() also ends the wait.
        changed_.wait(lock, [&] { return full_.size() < kDepth || abandoned_; });
        if (abandoned_) return false;
        full_.push_back(std::move(block));
        changed_.notify_all();
        return true;
    }
    std::vector<float> emptyBlock() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return {};
        std::vector<float> block = std::move(spare_.back());
        spare_.pop_back();
        // clear() keeps the capacity, so a recycled block is refilled without a new allocation.
        block.clear();
        return block;
    }
    void finish(std::exception_ptr error = nullptr) {
        std::lock_guard lock(mutex_);
        ended_ = true;
        error_ = error;
        changed_.notify_all();
    }

    // Consumer side. False at the end; rethrows the producer's failure.
    bool pop(std::vector<float>& block) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return !full_.empty() || ended_; });
        // The caller's previous block goes back to the spares here, so its contents must no longer
        // be needed when pop() is called.
        if (!block.empty() || block.capacity() > 0) spare_.push_back(std::move(block));
        // Queued blocks are handed out before the end or an error is reported, so what was decoded
        // ahead of a failure is still analysed.
        if (!full_.empty()) {
            block = std::move(full_.front());
            full_.pop_front();
            changed_.notify_all();
            return true;
        }
        if (error_) std::rethrow_exception(error_);
        return false;
    }
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<float>> full_;
    std::vector<std::vector<float>> spare_;
    bool ended_ = false;
    bool abandoned_ = false;
    std::exception_ptr error_;
};

} // namespace

std::shared_ptr<const SoundtrackAnalysis> analyseAudioFile(const std::string& path, double frameRate,
                                                           std::stop_token stop,
                                                           const std::function<void(double)>& progress) {
    AudioFileDecoder decoder(path);
    const double hint = decoder.durationHint();
    // The duration hint may be infinite when unknown; the analyser then gets 0.
    AudioAnalyzer analyzer(decoder.sampleRate(), frameRate, std::isfinite(hint) ? hint : 0.0);

    BlockQueue queue;
    // Once the producer runs, only that thread touches the decoder, so its progress crosses over
    // in this atomic. Relaxed order is enough, as the samples themselves are synchronised by the
    // queue's mutex.
    std::atomic<double> decoded{0.0};
    std::jthread producer([&] {
        try {
            std::vector<float> chunk;
            std::vector<float> block = queue.emptyBlock();
            while (decoder.read(chunk)) {
                block.insert(block.end(), chunk.begin(), chunk.end());
                // Chunks are never split: 32000 samples plus a chunk of 1152 make one block of
                // 33152.
                if (block.size() < BlockQueue::kBlockSamples) continue;
                decoded.store(decoder.progress(), std::memory_order_relaxed);
                if (!queue.push(std::move(block))) return;
                block = queue.emptyBlock();
            }
            if (!block.empty() && !queue.push(std::move(block))) return;
            queue.finish();
        } catch (...) {
            queue.finish(std::current_exception());
        }
    });
    // Whatever ends the analysis, the producer must stop before the decoder
    // and queue go.
    struct Abandon {
        BlockQueue& queue;
        std::jthread& producer;
        ~Abandon() {
            // A producer blocked in push() on a full queue would never wake without this, and the
            // join would hang.
            queue.abandon();
            producer.join();
        }
    } abandonOnExit{queue, producer};

    std::vector<float> block;
    double reported = 0.0;
    while (queue.pop(block)) {
        if (stop.stop_requested()) return nullptr;
        analyzer.push(block);
        const double p = decoded.load(std::memory_order_relaxed);
        // Steps below one percent are not reported: after 0.30, 0.305 is skipped and 0.32 is
        // passed on.
        if (progress && p - reported >= 0.01) {
            reported = p;
            progress(p);
        }
    }
    if (stop.stop_requested()) return nullptr;
    if (analyzer.samplesPushed() == 0) throw AudioDecodeError("aucun échantillon audio décodé");
    auto analysis = analyzer.finish();
    if (progress) progress(1.0);
    return analysis;
}

} // namespace velmora
