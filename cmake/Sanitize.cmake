# The sanitizer build (test.sh) runs a chosen set of GUI-free test programs.
# It compiles only the library sources those programs link, instrumented,
# instead of the whole core and platform layers. When a sanitized program
# starts to need another source, its link fails with an undefined reference
# in that build: add the source's path (relative to src/) here.
if(NOT KESTRIVON_SANITIZE)
  return()
endif()

set(KESTRIVON_SANITIZED_SOURCES
  core/history/AddClip.cpp
  core/util/ByteParsers.cpp
  core/clips/ClipBlob.cpp
  core/clips/ClipData.cpp
  core/clips/ClipFormats.cpp
  core/clips/ClipImages.cpp
  core/clips/ClipboardAccess.cpp
  core/history/DataProviderBase.cpp
  core/history/FilterHelper.cpp
  core/clips/FormatFilter.cpp
  core/history/HistoryChanges.cpp
  core/history/HistoryDelete.cpp
  core/history/HistoryQueries.cpp
  core/history/HistorySearchWorker.cpp
  core/util/Clock.cpp
  core/options/LiveOptions.cpp
  core/history/MyDataProvider.cpp
  core/util/ProgramNames.cpp
  core/util/SizeText.cpp
  core/history/LockWaiter.cpp
  core/history/ClipDeleteJob.cpp
  core/history/SearchPatterns.cpp
  core/util/Version.cpp
  core/capture/CaptureService.cpp
  core/capture/CaptureTimer.cpp
  core/capture/ClipCapture.cpp
  core/capture/ClipboardClipSource.cpp
  core/capture/HistoryClipStore.cpp
  core/capture/ClipWriter.cpp
  core/files/PrivateFiles.cpp
  core/program/ConfigBytes.cpp
  core/program/ConfigFile.cpp
  core/program/ConfigLines.cpp
  core/program/ConfigStore.cpp
  core/program/ConfigText.cpp
  core/program/ShellPaths.cpp
  core/shell/ConfigEntries.cpp
  core/history/ApplicationNamesJob.cpp
  core/history/DatePresets.cpp
  core/history/HistoryFileLook.cpp
  core/history/HistoryFilter.cpp
  core/history/HistorySearch.cpp
  core/history/HistoryTabRules.cpp
  core/history/LabelList.cpp
  core/history/ListTree.cpp
  core/history/PreviewLayout.cpp
  core/history/TreeRowGeometry.cpp
  core/history/WorkerConnection.cpp
  core/hotkeys/HotkeyModel.cpp
  core/hotkeys/TapDetector.cpp
  core/layout/WindowLayout.cpp
  core/rtf/RtfEditorLimits.cpp
  core/shell/ClipboardListener.cpp
  core/rtf/RtfReader.cpp
  core/rtf/RtfWriter.cpp
  core/snippets/DocumentMacroText.cpp
  core/snippets/SNDataProvider.cpp
  core/snippets/SnippetBackups.cpp
  core/snippets/SnippetFileTransfer.cpp
  core/snippets/SnippetItems.cpp
  core/snippets/SnippetMacros.cpp
  core/snippets/SnippetSaveQueue.cpp
  core/snippets/SnippetMoves.cpp
  core/snippets/SnippetTimer.cpp
  core/snippets/SnippetTreeData.cpp
  core/theme/ThemeColour.cpp
  core/theme/ThemeCss.cpp
  core/history/CleanupFilter.cpp
  core/history/ClipCommands.cpp
  core/util/PercentEncoding.cpp
  core/tools/ClipEditRules.cpp
  core/theme/UiTheme.cpp
  db/BTreePrefetch.cpp
  db/KeptFile.cpp
  db/DatabaseCopy.cpp
  db/SQLite.cpp
  db/UnicodeFunctions.cpp
  platform/Clipboard.cpp
  platform/ClipboardConvert.cpp
  platform/CrashReport.cpp
  platform/InputConnection.cpp
  platform/KeyCodes.cpp
  platform/KeyboardLayouts.cpp
  platform/WindowInfo.cpp
  platform/X11.cpp
  # made at build time from the Unicode data
  ${CMAKE_BINARY_DIR}/src/generated/UnicodeTables.cpp)

foreach(_lib kestrivon_core kestrivon_platform)
  get_target_property(_all ${_lib} SOURCES)
  set(_kept)
  foreach(_src ${_all})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR}/src ${_src})
    if(_rel IN_LIST KESTRIVON_SANITIZED_SOURCES OR _src IN_LIST KESTRIVON_SANITIZED_SOURCES)
      list(APPEND _kept ${_src})
    endif()
  endforeach()
  set_property(TARGET ${_lib} PROPERTY SOURCES ${_kept})
endforeach()
