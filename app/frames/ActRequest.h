#pragma once
#include <QString>
#include <functional>

namespace vort {
class IMessageService;
namespace sheet {
class TFCustomPreview;
}
}

// spdActRequestClick: the act-request form HomeDir/Sh/"Акт-Заявка.xlsx" shown in the print
// preview with its Excel and PDF buttons off while it is shown (on again afterwards, also after a
// failure). A missing workbook: "Отсутствует файл" and its path, nothing shown.
// showModal stands for the preview's modal loop (tests replace it).
QString actRequestPath(const QString& homeDir);
void spdActRequestClick(const QString& homeDir, vort::sheet::TFCustomPreview& preview, vort::IMessageService& messages,
                        const std::function<void()>& showModal = {});
