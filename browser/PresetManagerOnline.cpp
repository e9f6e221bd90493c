/*
 * Connects the browser panel to the AI service and the update check. A generation request goes out
 * with salted hashes in place of the plain workspace and instance IDs. The AI button may first end
 * in a yes/no question; its answer comes back later through answerAIQuestion, matched by dialog id
 * 23 or 22, so those numbers must stay the same in both functions. Pending jobs live as task rows
 * in the metadata storage, and each row's payload decodes to the folder the job writes for.
 * Replies arrive after these functions have returned, through callbacks allocated here.
 */
#include "browser/PresetManagerOnline.h"

#include <cstdlib>
#include <ctime>
#include <memory>

#include "core/AIEvents.h"
#include "core/AITaskRecord.h"
#include "core/Config.h"
#include "core/DialogEvents.h"
#include "library/PresetManagerModel.h"
#include "online/AI.h"
#include "online/AICallBack.h"
#include "online/AIConfigCache.h"
#include "online/CheckForUpdateAnimationTarget.h"
#include "online/CheckForUpdateCancelableTimingFunction.h"
#include "online/CredentialStore.h"
#include "online/OnlineSettings.h"
#include "platform/kit/Sha256.h"
#include "platform/os/MutexGuard.h"
#include "storage/MetadataStorage.h"

std::string saltedRequestHash(const std::string& text) {
    return kit::sha256Hex(text + onlineSettings().licHashSalt, true);
}

void submitAIRequest(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus,
                     const AIParams& p) {
    const std::string plugHash = saltedRequestHash(model.getPlugUuid());
    const std::string workspaceHash = saltedRequestHash(storage ? storage->getWorkspaceUuid() : std::string());
    if (config) config->load(false);
    int32_t kind = 0;
    const std::string accountId = readStoredAIAccountId(kind);
    model.getAiClient().submitGeneration(accountId, workspaceHash, plugHash, p, new AISubmitCallBack(bus));
}

namespace {

// The AI dialog for the model's selected folder with the configuration's last request parameters.
std::unique_ptr<ShowNNGeneratePresetDialogEvent> makeOpenDialogEvent(PresetManagerModel& model, Config& config) {
    AIParams params;
    {
        // The lock covers only the copy of the parameters. It is released before the folder path
        // is worked out from the same configuration.
        MutexGuard guard(&config.mutex);
        params = config.getAiParams();
    }
    return std::make_unique<ShowNNGeneratePresetDialogEvent>(params, model.selectedFolder.absolutePath(config) + "/",
                                                             model.selectedFolder.relativePath);
}

}  // namespace

void openAIGenerator(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus) {
    if (!bus || !config) return;
    if (model.selectedFolder.isInProgress) {
        const std::string text = "AI operation is in progress. Do you want to terminate it?";
        // The event holds a pointer to text, so the string is declared first and outlives the
        // publish call.
        ShowMessageYesNoDialogEvent ask(&text, 20, 23, std::string());
        bus->publish(&ask);
        return;
    }
    if (storage) {
        bool foreign = false;
        // If the count cannot be read, the button does nothing: neither the question nor the
        // dialog appears.
        if (storage->getForeignAiTaskCount(model.getPlugUuid(), foreign).isError()) return;
        if (foreign) {
            const std::string text =
                "AI operation is controlled by another Zelvo instance. Do you want to take control by this Zelvo?";
            ShowMessageYesNoDialogEvent ask(&text, 20, 22, std::string());
            bus->publish(&ask);
            return;
        }
    }
    // Released from the unique_ptr because the two branches below differ: the config callback
    // needs the event after this function has returned, while the direct path deletes it here.
    ShowNNGeneratePresetDialogEvent* event = makeOpenDialogEvent(model, *config).release();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The cache expiry is compared in local-time seconds. With now at 1,000,000 and an offset of
    // 3,600, localSeconds is 1,003,600; an expiry of 1,003,599 triggers a request, one of
    // 1,003,600 still counts as valid.
    const int64_t localSeconds = int64_t(now) + int64_t(local.tm_gmtoff);
    if (aiConfigCacheExpiry(*config) < localSeconds) {
        int32_t kind = 0;
        model.getAiClient().requestConfig(readStoredAIAccountId(kind), new AIConfigCallBack(bus, config, event));
    } else {
        bus->publish(event);
        delete event;
    }
}

namespace {

// The decodable task rows; the others are deleted.
std::vector<std::pair<AiTaskRow, WorkspacePath>> readTaskRows(MetadataStorage& storage) {
    std::vector<std::pair<AiTaskRow, WorkspacePath>> out;
    std::vector<AiTaskRow> rows;
    // A failed listing gives an empty result, which callers cannot tell from having no jobs.
    if (storage.getAiTasks(rows).isError()) return out;
    for (const AiTaskRow& row : rows) {
        bool ok = false;
        WorkspacePath folder = WorkspacePath::fromToken(row.payload, ok);
        if (ok) out.emplace_back(row, folder);
        else storage.deleteAiTask(row.taskUuid);
    }
    return out;
}

}  // namespace

void answerAIQuestion(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus,
                      int32_t dialogId, int32_t result) {
    constexpr int32_t kYes = 2;
    if (result != kYes || !storage || !bus || (dialogId != 22 && dialogId != 23)) return;
    if (dialogId == 23) {
        // Folders are compared by workspace key, the same key under which the model keeps its
        // pending folders.
        const std::string selected = model.selectedFolder.toWorkspacePath().getKey();
        for (const auto& [row, folder] : readTaskRows(*storage)) {
            if (folder.getKey() != selected) continue;
            // The folder stops being pending only once its row is deleted, so a failed delete
            // leaves model and storage in agreement. Only the first matching row is handled.
            if (!storage->deleteAiTask(row.taskUuid).isError()) model.removePendingFolder(selected);
            break;
        }
        UpdateFolderPendingAnimationEvent update{std::string()};
        bus->publish(&update);
        return;
    }
    // The jobs must be claimed before the dialog opens; if that fails, nothing is shown and no
    // polling starts.
    if (!config || storage->claimAiTasks(model.getPlugUuid()).isError()) return;
    // The temporary unique_ptr lives to the end of this statement, so the event is destroyed just
    // after publish returns.
    bus->publish(makeOpenDialogEvent(model, *config).get());
    int32_t kind = 0;
    const std::string accountId = readStoredAIAccountId(kind);
    int32_t countdown = PresetManagerModel::kResumeFirstDelayTicks;
    for (const auto& [row, folder] : readTaskRows(*storage)) {
        AITaskRecord record;
        record.accountId = accountId;
        record.taskUuid = row.taskUuid;
        record.targetFolder = folder;
        // The lambda keeps the bare storage pointer, so the storage has to outlive the callback.
        auto* callback = new AITaskStateCallBack(bus, [storage](const std::string& uuid) { storage->deleteAiTask(uuid); });
        model.getAiClient().requestJobStatus(record, callback, countdown);
        // Spreads the first polls out. If the first delay, spacing and jitter were 10, 5 and 3
        // ticks, the second job would start at 15 to 18 and the third at 20 to 26; the + 1 makes
        // the full jitter reachable.
        countdown += PresetManagerModel::kResumeSpacingTicks + std::rand() % (PresetManagerModel::kResumeJitterTicks + 1);
    }
}

void startUpdateCheck(IEventBus* bus) {
    if (!bus) return;
    // The box takes over one reference of each; a bus without a box releases nothing, as with every
    // progress box.
    auto* target = new CheckForUpdateAnimationTarget(bus);
    auto* timing = new CheckForUpdateCancelableTimingFunction(target);
    const std::string empty;
    ShowProgressDialogEvent progress(&empty, 0, 0, std::string());
    // Has to precede publish, since the dialog takes the animation from the event.
    progress.setAnimation("CheckForUpdateAnimation", target, timing);
    bus->publish(&progress);
}

