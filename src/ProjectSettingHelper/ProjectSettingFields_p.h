/*
 * Settings-record field lists written as X-macros: each PS_*_FIELDS macro applies a caller-defined
 * X to its entries in the order written, so one list drives both the equality operator and the
 * JSON mapping of a record, and a field missing from a list is missed by both. Apart from the
 * one-argument colour list, each entry passes member name, document key, transfer key and flags.
 * Every non-null transfer key equals the member name. Document keys often drop a prefix or use
 * another name, and nullptr keeps the field out of that form. Flags are written unqualified, so an
 * X that uses them needs ProjectSettingFields in scope.
 */
#pragma once
// Field lists of the settings records, shared by their equality operators and
// their JSON mappings. Not a public header.
//
// Each entry: X(field, document key, transfer key, flags). A null key means
// the field has no key in that form. Flags:
//   KD  kept in the document form (read only when the key is present)
//   KT  kept in the transfer form
//   K   kept in both forms
//   SPD handled by hand in the document form (skipped by the generic reader/writer)
//   SPT handled by hand in the transfer form
//   SP  handled by hand in both forms
//   TWO a list of UPTemplateConfig of which only two keys are written

namespace ProjectSettingFields {
// The flags are bit masks: KD = 1 and KT = 2 combine into K = 3, SPD = 4 and SPT = 8 combine into
// SP = 12, and TWO = 16 shares no bit with the rest. A test such as (flags & KD) therefore holds
// for KD, for K and for the pricing list's KD | TWO = 17, and (flags & SPD) holds for both SPD and
// SP. NONE sets no bit. The enum is unscoped, so KD | TWO yields an int, not a Flag; an X that
// stores the fourth argument in a Flag variable needs a cast.
enum Flag { NONE = 0, KD = 1, KT = 2, K = 3, SPD = 4, SPT = 8, SP = 12, TWO = 16 };
}

// Four entries, each keyed by its member name in both forms and carrying no flag, so both forms
// handle every field the generic way. DeDecimals and QdDecimals reappear, in the opposite order
// and with the same keys, in PS_BASIC_SETTINGS_FIELDS, which also lists a DecimalReferUnit field.
// The two lists are independent: a key renamed in one stays unchanged in the other, and each
// list's expansions see only their own entries.
#define PS_DECIMAL_REFER_UNIT_FIELDS(X)                                                                                \
    X(DeDecimals, "DeDecimals", "DeDecimals", NONE)                                                                    \
    X(QdDecimals, "QdDecimals", "QdDecimals", NONE)                                                                    \
    X(unit, "unit", "unit", NONE)                                                                                      \
    X(xh, "xh", "xh", NONE)

// Thirty-five entries, each keyed by its member name in both forms. Seven carry K
// (EngineeringAmountPREC, UnitPricePREC, PricePREC, YcHfGcCsjJd, fzBlCount, fzZtNewData, blxsw),
// so a test of either the KD or the KT bit holds for them. MoRenDaKaiSZ alone carries SP = 12, so
// the generic reader and writer pass it over in both forms and its mapping is done by hand. These
// strings are the JSON keys themselves, so a renamed key no longer finds values stored under the
// old one. EngineeringAmountPREC and EngineeringAmountPREC_Fill0, for instance, are two separate
// keys and two separate fields.
#define PS_BASIC_SETTINGS_FIELDS(X)                                                                                    \
    X(AutoBackups, "AutoBackups", "AutoBackups", NONE)                                                                 \
    X(FreeTime, "FreeTime", "FreeTime", NONE)                                                                          \
    X(versionCnt, "versionCnt", "versionCnt", NONE)                                                                    \
    X(AutoSaveAtStartup, "AutoSaveAtStartup", "AutoSaveAtStartup", NONE)                                               \
    X(TimeInterval, "TimeInterval", "TimeInterval", NONE)                                                              \
    X(BackupDirectoryCapacity, "BackupDirectoryCapacity", "BackupDirectoryCapacity", NONE)                             \
    X(DefaultStoragePathOfMaterialPriceFiles, "DefaultStoragePathOfMaterialPriceFiles",                                \
      "DefaultStoragePathOfMaterialPriceFiles", NONE)                                                                  \
    X(DefaultStoragePathOfProjectFiles, "DefaultStoragePathOfProjectFiles", "DefaultStoragePathOfProjectFiles", NONE)  \
    X(strDefaultStoragePathOfSoftware, "strDefaultStoragePathOfSoftware", "strDefaultStoragePathOfSoftware", NONE)     \
    X(EngineeringAmountPREC, "EngineeringAmountPREC", "EngineeringAmountPREC", K)                                      \
    X(UnitPricePREC, "UnitPricePREC", "UnitPricePREC", K)                                                              \
    X(PricePREC, "PricePREC", "PricePREC", K)                                                                          \
    X(EngineeringAmountPREC_Fill0, "EngineeringAmountPREC_Fill0", "EngineeringAmountPREC_Fill0", NONE)                 \
    X(UnitPricePREC_Fill0, "UnitPricePREC_Fill0", "UnitPricePREC_Fill0", NONE)                                         \
    X(HighPrecisionEngineering, "HighPrecisionEngineering", "HighPrecisionEngineering", NONE)                          \
    X(MinEngineeringAutoExtensionPREC, "MinEngineeringAutoExtensionPREC", "MinEngineeringAutoExtensionPREC", NONE)     \
    X(MaximumNumber, "MaximumNumber", "MaximumNumber", NONE)                                                           \
    X(SaveThePromptProjectSelfCheck, "SaveThePromptProjectSelfCheck", "SaveThePromptProjectSelfCheck", NONE)           \
    X(LocalBackupDirectory, "LocalBackupDirectory", "LocalBackupDirectory", NONE)                                      \
    X(MaxDisplayRecentlyOpenedItemNumber, "MaxDisplayRecentlyOpenedItemNumber", "MaxDisplayRecentlyOpenedItemNumber",  \
      NONE)                                                                                                            \
    X(MaxNumberOfStepsAllowedTobeUndone, "MaxNumberOfStepsAllowedTobeUndone", "MaxNumberOfStepsAllowedTobeUndone",     \
      NONE)                                                                                                            \
    X(MaxOpenOrCreateProjects, "MaxOpenOrCreateProjects", "MaxOpenOrCreateProjects", NONE)                             \
    X(SingleProjects, "SingleProjects", "SingleProjects", NONE)                                                        \
    X(UnitProjects, "UnitProjects", "UnitProjects", NONE)                                                              \
    X(ProjectLockReadOnlyTips, "ProjectLockReadOnlyTips", "ProjectLockReadOnlyTips", NONE)                             \
    X(YcHfGcCsjJd, "YcHfGcCsjJd", "YcHfGcCsjJd", K)                                                                    \
    X(QdDecimals, "QdDecimals", "QdDecimals", NONE)                                                                    \
    X(DeDecimals, "DeDecimals", "DeDecimals", NONE)                                                                    \
    X(DdsdDecimals, "DdsdDecimals", "DdsdDecimals", NONE)                                                              \
    X(zhiNengJianCaiFuChuangSZ, "zhiNengJianCaiFuChuangSZ", "zhiNengJianCaiFuChuangSZ", NONE)                          \
    X(MoRenDaKaiSZ, "MoRenDaKaiSZ", "MoRenDaKaiSZ", SP)                                                                \
    X(fzBlCount, "fzBlCount", "fzBlCount", K)                                                                          \
    X(fzZtNewData, "fzZtNewData", "fzZtNewData", K)                                                                    \
    X(DecimalReferUnit, "DecimalReferUnit", "DecimalReferUnit", NONE)                                                  \
    X(blxsw, "blxsw", "blxsw", K)

// The 44 colour strings, in member-id order; document and transfer key = field name.
#define PS_COLOR_FIELDS(X)                                                                                             \
    X(PriceList_SubItems_FirstLine)                                                                                    \
    X(PriceList_SubItems_SubtotalLine)                                                                                 \
    X(PriceList_MeasureItem_FirstLine)                                                                                 \
    X(PriceList_MeasureItem_SubtotalLine)                                                                              \
    X(PriceList_OtherPages_FirstLine)                                                                                  \
    X(PriceList_OtherPages_SubtotalLine)                                                                               \
    X(PriceList_BranchNameLine)                                                                                        \
    X(PriceList_BranchSubtotalLine)                                                                                    \
    X(PriceList_SectionNameLine)                                                                                       \
    X(PriceList_SubtotalLine)                                                                                          \
    X(PriceList_ItemListLine)                                                                                          \
    X(PriceList_QuotaLine)                                                                                             \
    X(PriceList_ArtificialLine)                                                                                        \
    X(PriceList_MaterialLine)                                                                                          \
    X(PriceList_MechanicalLine)                                                                                        \
    X(PriceList_TotalLine)                                                                                             \
    X(PriceList_DerivativeFeeLine)                                                                                     \
    X(SingleItemStatLine)                                                                                              \
    X(FeeTableFinalResultLine)                                                                                         \
    X(FeeTableRateAttributesLine)                                                                                      \
    X(PriceList_VisaClaimLine)                                                                                         \
    X(PriceList_VisaClaimSubtotalLine)                                                                                 \
    X(MixRatioAnalyzeMaterial)                                                                                         \
    X(MaterialPriceAdjusReminder)                                                                                      \
    X(PriceList_DecisionDefinLine)                                                                                     \
    X(NeedReviewedItemListLine)                                                                                        \
    X(PriceList_MarkColorGroup)                                                                                        \
    X(PriceList_MarkColor1)                                                                                            \
    X(PriceList_MarkColor2)                                                                                            \
    X(PriceList_MarkColor3)                                                                                            \
    X(PriceList_MarkColor4)                                                                                            \
    X(PriceList_MarkColor5)                                                                                            \
    X(PriceList_MarkColor6)                                                                                            \
    X(PriceList_MarkColor7)                                                                                            \
    X(Sys_PriceList_MarkColor1)                                                                                        \
    X(Sys_PriceList_MarkColor2)                                                                                        \
    X(strSys_PriceList_NoUseTempDeRowMarkColor)                                                                        \
    X(strSys_PriceList_UseTempNotDeRowMarkColor)                                                                       \
    X(strSys_PriceList_SubAndConProjQdRowMarkColor)                                                                    \
    X(strSys_PriceList_SubAndConContentQdRowMarkColor)                                                                 \
    X(strSys_PriceList_SearchResultRowMarkColor)                                                                       \
    X(strSys_PriceList_SelfCheckFbRowErrorMarkColor)                                                                   \
    X(strSys_PriceList_SelfCheckFbRowImproveMarkColor)                                                                 \
    X(strSys_PriceList_OperateSysTipsMarkColor)

// Fourteen entries. colorSetting has nullptr for both keys and carries SP, so it has no key of its
// own in either form and the generic reader and writer skip it, leaving its whole mapping to
// hand-written code. bShowProTreeTip and the last three entries carry K; the remaining nine carry
// no flag. All other keys equal the member name, including the spelling PictureDisplayLaction.
// That spelling is the key stored in documents, so it must stay as written for existing documents
// to keep reading.
#define PS_PANEL_SETTINGS_FIELDS(X)                                                                                    \
    X(BoldParagraphHeadings, "BoldParagraphHeadings", "BoldParagraphHeadings", NONE)                                   \
    X(ShowEllipsis, "ShowEllipsis", "ShowEllipsis", NONE)                                                              \
    X(bShowProTreeTip, "bShowProTreeTip", "bShowProTreeTip", K)                                                        \
    X(FloatingViewState, "FloatingViewState", "FloatingViewState", NONE)                                               \
    X(FloatingPosition, "FloatingPosition", "FloatingPosition", NONE)                                                  \
    X(OpenUnitPriceAnalysisWindow, "OpenUnitPriceAnalysisWindow", "OpenUnitPriceAnalysisWindow", NONE)                 \
    X(OpenDataRetrievalWindow, "OpenDataRetrievalWindow", "OpenDataRetrievalWindow", NONE)                             \
    X(bShowFbfxFbTree, "bShowFbfxFbTree", "bShowFbfxFbTree", NONE)                                                     \
    X(PictureDisplayLaction, "PictureDisplayLaction", "PictureDisplayLaction", NONE)                                   \
    X(DisplayImage, "DisplayImage", "DisplayImage", NONE)                                                              \
    X(colorSetting, nullptr, nullptr, SP)                                                                              \
    X(bBiaoGeGenSuiBianHua, "bBiaoGeGenSuiBianHua", "bBiaoGeGenSuiBianHua", K)                                         \
    X(nSZYXORSHYX, "nSZYXORSHYX", "nSZYXORSHYX", K)                                                                    \
    X(lcwQxGqIsTs, "lcwQxGqIsTs", "lcwQxGqIsTs", K)

// Twenty-two entries, none flagged, each keyed by its member name in both forms, so every field
// goes through the generic reader and writer unchanged. The keys are the stored JSON names and are
// matched exactly, so spellings such as SetDefaultMaterialRepalceWay and DeRepalceNote are part of
// the format: correcting one here makes values saved under the old key read as absent. Adding a
// field to the record means adding an entry here, so that both the equality operator and the
// mapping include it.
#define PS_PRICE_SETTINGS_FIELDS(X)                                                                                    \
    X(AddConverDescriptionText, "AddConverDescriptionText", "AddConverDescriptionText", NONE)                          \
    X(AddTheWordChange, "AddTheWordChange", "AddTheWordChange", NONE)                                                  \
    X(AutoAddGeneratSequenceCode, "AutoAddGeneratSequenceCode", "AutoAddGeneratSequenceCode", NONE)                    \
    X(AutoFillInParagraphNumber, "AutoFillInParagraphNumber", "AutoFillInParagraphNumber", NONE)                       \
    X(BasicUnitQuantity, "BasicUnitQuantity", "BasicUnitQuantity", NONE)                                               \
    X(EnteringQuotaMaterialPriceAdjustmentMode, "EnteringQuotaMaterialPriceAdjustmentMode",                            \
      "EnteringQuotaMaterialPriceAdjustmentMode", NONE)                                                                \
    X(NoDuplicationAllowed, "NoDuplicationAllowed", "NoDuplicationAllowed", NONE)                                      \
    X(PopUpAssociatedQuotaEntryWindow, "PopUpAssociatedQuotaEntryWindow", "PopUpAssociatedQuotaEntryWindow", NONE)     \
    X(ModifyCL, "ModifyCL", "ModifyCL", NONE)                                                                          \
    X(Load15DZb, "Load15DZb", "Load15DZb", NONE)                                                                       \
    X(PopUpStandardConverSettingWindow, "PopUpStandardConverSettingWindow", "PopUpStandardConverSettingWindow", NONE)  \
    X(SetDefaultProjectModifyWay, "SetDefaultProjectModifyWay", "SetDefaultProjectModifyWay", NONE)                    \
    X(SetDefaultMaterialRepalceWay, "SetDefaultMaterialRepalceWay", "SetDefaultMaterialRepalceWay", NONE)              \
    X(dezb, "dezb", "dezb", NONE)                                                                                      \
    X(qddjjsfs, "qddjjsfs", "qddjjsfs", NONE)                                                                          \
    X(ArrangeSequenceCodes, "ArrangeSequenceCodes", "ArrangeSequenceCodes", NONE)                                      \
    X(ExpansionMethod, "ExpansionMethod", "ExpansionMethod", NONE)                                                     \
    X(SettlementPriceEntry, "SettlementPriceEntry", "SettlementPriceEntry", NONE)                                      \
    X(ztqdssxm, "ztqdssxm", "ztqdssxm", NONE)                                                                          \
    X(DeProjectQuantityModifyWay, "DeProjectQuantityModifyWay", "DeProjectQuantityModifyWay", NONE)                    \
    X(DeRepalceNote, "DeRepalceNote", "DeRepalceNote", NONE)                                                           \
    X(AnalyPbhCl, "AnalyPbhCl", "AnalyPbhCl", NONE)

// Twenty-seven entries; here the two forms diverge most. The transfer key is always the member
// name, but most document keys are other names. For example, bBlockXmAndDe is
// "BlockXMListSelected" in the document and "bBlockXmAndDe" in transfer. bColorOnlyHeader differs
// only in case ("BColorOnlyHeader"), which JSON still treats as a different key. bQueryGRXMUseZj
// and bSyncGlj have no document key and travel only in the transfer form. password carries SPD, so
// its document form is hand-written while its transfer form stays generic. listQuickMenuItemsState
// (SP) is hand-written in both forms.
#define PS_SYS_SETTING_FIELDS(X)                                                                                       \
    X(bBlockXmAndDe, "BlockXMListSelected", "bBlockXmAndDe", NONE)                                                     \
    X(bColorOnlyHeader, "BColorOnlyHeader", "bColorOnlyHeader", NONE)                                                  \
    X(bQueryXMExpandFb, "DistributedXMCol", "bQueryXMExpandFb", NONE)                                                  \
    X(bQueryXMAutoClose, "XMAutoClose", "bQueryXMAutoClose", NONE)                                                     \
    X(bQueryGRXMUseZj, nullptr, "bQueryGRXMUseZj", NONE)                                                               \
    X(bQueryGRXMAutoClose, "GRXMAutoClose", "bQueryGRXMAutoClose", NONE)                                               \
    X(bQueryQYXMAutoClose, "QYXMAutoClose", "bQueryQYXMAutoClose", NONE)                                               \
    X(bQueryDEExpandFb, "DistributedDECol", "bQueryDEExpandFb", NONE)                                                  \
    X(bQueryDEAutoClose, "DEAutoClose", "bQueryDEAutoClose", NONE)                                                     \
    X(bQueryQYDEExpandFb, "DistributedQYCol", "bQueryQYDEExpandFb", NONE)                                              \
    X(bQueryQYDEAutoClose, "QYDEAutoClose", "bQueryQYDEAutoClose", NONE)                                               \
    X(bQueryCLAutoClose, "CLAutoClose", "bQueryCLAutoClose", NONE)                                                     \
    X(bXmzyExpand, "DEGuideExpandItem", "bXmzyExpand", NONE)                                                           \
    X(bXmzyAutoClose, "DEGuideAutoClose", "bXmzyAutoClose", NONE)                                                      \
    X(bXmzyUseXM, "DEGuideUseQD", "bXmzyUseXM", NONE)                                                                  \
    X(bCheckedZdWaterPrint, "ShowProjectLockingReadOnlyWaterMark", "bCheckedZdWaterPrint", NONE)                       \
    X(nSelectType, "DEDefultSelectType", "nSelectType", NONE)                                                          \
    X(GsmbMc, "GsmbMc", "GsmbMc", NONE)                                                                                \
    X(bShowTreeGczj, "bShowTreeGczj", "bShowTreeGczj", NONE)                                                           \
    X(bXmBJhzbFgws, "bXmBJhzbFgws", "bXmBJhzbFgws", NONE)                                                              \
    X(account, "Account", "account", NONE)                                                                             \
    X(password, "Password", "password", SPD)                                                                           \
    X(savePassword, "SavePassword", "savePassword", NONE)                                                              \
    X(isCheckGdxsQdXmtz, "IsCheckGdxsQdXmtz", "isCheckGdxsQdXmtz", KD)                                                 \
    X(IsCheckGdxsQdGcnr, "IsCheckGdxsQdGcnr", "IsCheckGdxsQdGcnr", KD)                                                 \
    X(bSyncGlj, nullptr, "bSyncGlj", NONE)                                                                             \
    X(listQuickMenuItemsState, "QuickMenuItems", "listQuickMenuItemsState", SP)

// Thirty-nine entries, each with nullptr as document key and no flag. These fields exist only in
// the transfer form, under their member names, so a document-form expansion that skips null keys
// touches none of them: through the generic mapping their values neither reach a document nor come
// from one. An X that ignores the keys, as a comparison of members can, still covers all
// thirty-nine. Moving a field into the document form means giving it a document key here.
#define PS_GLOBAL_SETTINGS_FIELDS(X)                                                                                   \
    X(maxDeCodeSize, nullptr, "maxDeCodeSize", NONE)                                                                   \
    X(iAjzxdSpibox, nullptr, "iAjzxdSpibox", NONE)                                                                     \
    X(Login, nullptr, "Login", NONE)                                                                                   \
    X(isLockLogin, nullptr, "isLockLogin", NONE)                                                                       \
    X(isClose, nullptr, "isClose", NONE)                                                                               \
    X(isBlankIine, nullptr, "isBlankIine", NONE)                                                                       \
    X(list, nullptr, "list", NONE)                                                                                     \
    X(pTabIndex, nullptr, "pTabIndex", NONE)                                                                           \
    X(gljZgcl, nullptr, "gljZgcl", NONE)                                                                               \
    X(isTapUp, nullptr, "isTapUp", NONE)                                                                               \
    X(isZbTj, nullptr, "isZbTj", NONE)                                                                                 \
    X(hasZbTj, nullptr, "hasZbTj", NONE)                                                                               \
    X(hasQkmc, nullptr, "hasQkmc", NONE)                                                                               \
    X(hasDqmc, nullptr, "hasDqmc", NONE)                                                                               \
    X(pXxj, nullptr, "pXxj", NONE)                                                                                     \
    X(pSccjw, nullptr, "pSccjw", NONE)                                                                                 \
    X(pRgxj, nullptr, "pRgxj", NONE)                                                                                   \
    X(pQyycjk, nullptr, "pQyycjk", NONE)                                                                               \
    X(pGrycjk, nullptr, "pGrycjk", NONE)                                                                               \
    X(pBdcjk, nullptr, "pBdcjk", NONE)                                                                                 \
    X(pQttjfs, nullptr, "pQttjfs", NONE)                                                                               \
    X(pDqgcngctj, nullptr, "pDqgcngctj", NONE)                                                                         \
    X(jxsXz, nullptr, "jxsXz", NONE)                                                                                   \
    X(isQttj, nullptr, "isQttj", NONE)                                                                                 \
    X(pCj, nullptr, "pCj", NONE)                                                                                       \
    X(pcl, nullptr, "pcl", NONE)                                                                                       \
    X(strpcl, nullptr, "strpcl", NONE)                                                                                 \
    X(unid, nullptr, "unid", NONE)                                                                                     \
    X(mRgxjOptions, nullptr, "mRgxjOptions", NONE)                                                                     \
    X(ytzBzqdChecked, nullptr, "ytzBzqdChecked", NONE)                                                                 \
    X(ytzJngcChecked, nullptr, "ytzJngcChecked", NONE)                                                                 \
    X(yzjBzqdChecked, nullptr, "yzjBzqdChecked", NONE)                                                                 \
    X(yzjJngcChecked, nullptr, "yzjJngcChecked", NONE)                                                                 \
    X(yfaCloudGcChecked, nullptr, "yfaCloudGcChecked", NONE)                                                           \
    X(ytzCloudGcChecked, nullptr, "ytzCloudGcChecked", NONE)                                                           \
    X(yzjCloudGcChecked, nullptr, "yzjCloudGcChecked", NONE)                                                           \
    X(pJglySz, nullptr, "pJglySz", NONE)                                                                               \
    X(pSytjbYssz, nullptr, "pSytjbYssz", NONE)                                                                         \
    X(pZdtj, nullptr, "pZdtj", NONE)

// Four entries. Three document keys drop the leading b or str (bIsUse is "IsUse", strSysPageName
// is "SysPageName", strUserPageName is "UserPageName"), while the transfer keys keep it. strTab
// has no document key, so a page written to a document and read back does not get its strTab from
// that document; only the transfer form carries it.
#define PS_PRO_FUNC_PAGE_FIELDS(X)                                                                                     \
    X(bIsUse, "IsUse", "bIsUse", NONE)                                                                                 \
    X(strSysPageName, "SysPageName", "strSysPageName", NONE)                                                           \
    X(strUserPageName, "UserPageName", "strUserPageName", NONE)                                                        \
    X(strTab, nullptr, "strTab", NONE)

// The first two keys are always written; the other three only in full lists.
#define PS_UP_TEMPLATE_CONFIG_FIELDS(X)                                                                                \
    X(UnitEngType, "UnitEngType", "UnitEngType", NONE)                                                                 \
    X(ExpenseSumTemp, "ExpenseSumTemp", "ExpenseSumTemp", NONE)                                                        \
    X(MeasuresListTemp, "MeasuresListTemp", "MeasuresListTemp", TWO)                                                   \
    X(strFbfxTemplate, "strFbfxTemplate", "strFbfxTemplate", TWO)                                                      \
    X(strDeDbName, "strDeDbName", "strDeDbName", TWO)

// Three entries, mb, zy and isXz, each keyed by its member name in both forms and carrying no
// flag, so the generic reader and writer map them the same way in documents and in transfers.
#define PS_ZHDJMB_FIELDS(X)                                                                                            \
    X(mb, "mb", "mb", NONE)                                                                                            \
    X(zy, "zy", "zy", NONE)                                                                                            \
    X(isXz, "isXz", "isXz", NONE)

// Thirty-five entries, twenty of them with KD. Fields named with a leading str, b or list use
// document keys without it (strModeName is "ModeName"; listUPTemplateConfig becomes
// "TemplateConfig", not "UPTemplateConfig"), while jjmb, qdrcjdjjsfs and the fields from jfms on
// keep their names. zcbZylxListUPTemplateConfig carries KD | TWO = 17: it is read from a document
// only when its key is present, and each element is written with two keys, UnitEngType and
// ExpenseSumTemp, the first two entries of PS_UP_TEMPLATE_CONFIG_FIELDS. listUPTemplateConfig and
// zcbListUPTemplateConfig lack TWO and are written in full.
#define PS_PRICING_MODEL_FIELDS(X)                                                                                     \
    X(strModeName, "ModeName", "strModeName", NONE)                                                                    \
    X(jjmb, "jjmb", "jjmb", KD)                                                                                        \
    X(bIsSysMode, "IsSysMode", "bIsSysMode", NONE)                                                                     \
    X(strPricingCategory, "PricingCategory", "strPricingCategory", NONE)                                               \
    X(strListLibrary, "ListLibrary", "strListLibrary", NONE)                                                           \
    X(strQuotaLibrary, "QuotaLibrary", "strQuotaLibrary", NONE)                                                        \
    X(qdrcjdjjsfs, "qdrcjdjjsfs", "qdrcjdjjsfs", KD)                                                                   \
    X(strProjectSettingsTemp, "ProjectSettingsTemp", "strProjectSettingsTemp", NONE)                                   \
    X(strProjectOtherListTemp, "ProjectOtherListTemp", "strProjectOtherListTemp", NONE)                                \
    X(strEstablishListDescTemp, "EstablishListDescTemp", "strEstablishListDescTemp", NONE)                             \
    X(strProjectTaxesListTemp, "ProjectTaxesListTemp", "strProjectTaxesListTemp", NONE)                                \
    X(strCompreUnitPriceCalTemp, "CompreUnitPriceCalTemp", "strCompreUnitPriceCalTemp", NONE)                          \
    X(strCompreUnitpriceAnalysisTemp, "CompreUnitpriceAnalysisTemp", "strCompreUnitpriceAnalysisTemp", NONE)           \
    X(strUnitEngOtherProjectListTemp, "UnitEngOtherProjectListTemp", "strUnitEngOtherProjectListTemp", NONE)           \
    X(strEngProjectBidTotalPriceTemp, "EngProjectBidTotalPriceTemp", "strEngProjectBidTotalPriceTemp", NONE)           \
    X(strSporItemListTemp, "SporItemListTemp", "strSporItemListTemp", NONE)                                            \
    X(listProjectEngLevelFunctPage, "ProjectEngLevelFunctPage", "listProjectEngLevelFunctPage", KD)                    \
    X(listSingleEngLevelFuncPage, "SingleEngLevelFuncPage", "listSingleEngLevelFuncPage", KD)                          \
    X(listUnitEngLevelFuncPage, "UnitEngLevelFuncPage", "listUnitEngLevelFuncPage", KD)                                \
    X(listUPTemplateConfig, "TemplateConfig", "listUPTemplateConfig", KD)                                              \
    X(bIsDefaultUnitProject, "IsDefaultUnitProject", "bIsDefaultUnitProject", NONE)                                    \
    X(jfms, "jfms", "jfms", KD)                                                                                        \
    X(mrJfms, "mrJfms", "mrJfms", KD)                                                                                  \
    X(qdjjsm, "qdjjsm", "qdjjsm", KD)                                                                                  \
    X(zhdjjsmbInfo, "zhdjjsmbInfo", "zhdjjsmbInfo", KD)                                                                \
    X(ztListProjectFunctPage, "ztListProjectFunctPage", "ztListProjectFunctPage", KD)                                  \
    X(ztListSinglelFuncPage, "ztListSinglelFuncPage", "ztListSinglelFuncPage", KD)                                     \
    X(ztListUnitFuncPage, "ztListUnitFuncPage", "ztListUnitFuncPage", KD)                                              \
    X(zcbListUPTemplateConfig, "zcbListUPTemplateConfig", "zcbListUPTemplateConfig", KD)                               \
    X(zcbZylxListUPTemplateConfig, "zcbZylxListUPTemplateConfig", "zcbZylxListUPTemplateConfig", KD | TWO)             \
    X(zcbDxszmb, "zcbDxszmb", "zcbDxszmb", KD)                                                                         \
    X(zcbDwszmb, "zcbDwszmb", "zcbDwszmb", KD)                                                                         \
    X(zcbJjbbt, "zcbJjbbt", "zcbJjbbt", KD)                                                                            \
    X(ptCsqdMb, "ptCsqdMb", "ptCsqdMb", KD)                                                                            \
    X(xmCjQtxmqdMb, "xmCjQtxmqdMb", "xmCjQtxmqdMb", KD)

// Five entries keyed by member name in both forms. mDwgclxList and mZylxList carry TWO, so per the
// legend they are UPTemplateConfig lists whose elements are written with two keys only,
// UnitEngType and ExpenseSumTemp. The three unflagged fields mQdk, mDek and mBt take the generic
// path in both forms.
#define PS_TEMPLATE_MB_FIELDS(X)                                                                                       \
    X(mQdk, "mQdk", "mQdk", NONE)                                                                                      \
    X(mDek, "mDek", "mDek", NONE)                                                                                      \
    X(mBt, "mBt", "mBt", NONE)                                                                                         \
    X(mDwgclxList, "mDwgclxList", "mDwgclxList", TWO)                                                                  \
    X(mZylxList, "mZylxList", "mZylxList", TWO)

// Five entries keyed by member name in both forms. Only zcbAwfhgListTemplateInfo carries TWO, so
// only its elements are written with the two keys alone. zcbTjpzListTemplateInfo and
// zcbAwfbfListTemplateInfo carry no flag despite their similar names, and get no such reduction. A
// flag marks only its own entry: copying a line to add a list field copies its flag too, and that
// flag decides how many keys each element keeps.
#define PS_TEMPLATE_CONFIG_FIELDS(X)                                                                                   \
    X(zcbTjpzListTemplateInfo, "zcbTjpzListTemplateInfo", "zcbTjpzListTemplateInfo", NONE)                             \
    X(dyjjms, "dyjjms", "dyjjms", NONE)                                                                                \
    X(mMbInfo, "mMbInfo", "mMbInfo", NONE)                                                                             \
    X(zcbAwfhgListTemplateInfo, "zcbAwfhgListTemplateInfo", "zcbAwfhgListTemplateInfo", TWO)                           \
    X(zcbAwfbfListTemplateInfo, "zcbAwfbfListTemplateInfo", "zcbAwfbfListTemplateInfo", NONE)

// Seven entries. Document keys drop a leading str or list (strTemplateName is "TemplateName",
// listSymbolList is "SymbolList"), except strGcName, which keeps its full name as its document
// key, so there is no "GcName" key. listSymbolList and strGcName carry KD and are read from a
// document only when their keys are present; mZdyText and the other four carry no flag and use the
// generic path.
#define PS_TAX_TEMPLATE_FIELDS(X)                                                                                      \
    X(strTemplateName, "TemplateName", "strTemplateName", NONE)                                                        \
    X(strPricingModel, "PricingModel", "strPricingModel", NONE)                                                        \
    X(strInstructions, "Instructions", "strInstructions", NONE)                                                        \
    X(listSymbolList, "SymbolList", "listSymbolList", KD)                                                              \
    X(strVATAdjustment, "VATAdjustment", "strVATAdjustment", NONE)                                                     \
    X(mZdyText, "mZdyText", "mZdyText", NONE)                                                                          \
    X(strGcName, "strGcName", "strGcName", KD)

// Two entries, eProTaxType and listTaxTmeplateInfo, with no document key, so they exist only in
// the transfer form. The transfer key is the member name, spelled "Tmeplate", so whatever reads
// this form must use exactly that string; correcting the spelling here changes the key on the
// wire.
#define PS_PRO_TAX_TEMPLATE_FIELDS(X)                                                                                  \
    X(eProTaxType, nullptr, "eProTaxType", NONE)                                                                       \
    X(listTaxTmeplateInfo, nullptr, "listTaxTmeplateInfo", NONE)

// Ten entries keyed by member name in both forms. Only strHtxs carries K; the other nine carry no
// flag, so the generic reader and writer map them without conditions. Each key is the exact member
// spelling, so renaming a member here also renames its stored key in documents and transfers
// alike.
#define PS_CREATE_NODE_FIELDS(X)                                                                                       \
    X(strName, "strName", "strName", NONE)                                                                             \
    X(nNodeId, "nNodeId", "nNodeId", NONE)                                                                             \
    X(nParentNodeId, "nParentNodeId", "nParentNodeId", NONE)                                                           \
    X(nSerialNum, "nSerialNum", "nSerialNum", NONE)                                                                    \
    X(dGcGm, "dGcGm", "dGcGm", NONE)                                                                                   \
    X(strHtxs, "strHtxs", "strHtxs", K)                                                                                \
    X(nType, "nType", "nType", NONE)                                                                                   \
    X(strUnitTypeName, "strUnitTypeName", "strUnitTypeName", NONE)                                                     \
    X(strGcGmDw, "strGcGmDw", "strGcGmDw", NONE)                                                                       \
    X(expanded, "expanded", "expanded", NONE)

// Ten entries keyed by member name in both forms. zygclx, fwgx, szgc and csgdjtgc carry K;
// childList, childList25 and the four str fields carry none. childList and childList25 are two
// distinct fields with two distinct keys, and each is read, written and compared on its own.
#define PS_CREATE_TEMPLATE_FIELDS(X)                                                                                   \
    X(childList, "childList", "childList", NONE)                                                                       \
    X(childList25, "childList25", "childList25", NONE)                                                                 \
    X(zygclx, "zygclx", "zygclx", K)                                                                                   \
    X(fwgx, "fwgx", "fwgx", K)                                                                                         \
    X(szgc, "szgc", "szgc", K)                                                                                         \
    X(csgdjtgc, "csgdjtgc", "csgdjtgc", K)                                                                             \
    X(strSzDq, "strSzDq", "strSzDq", NONE)                                                                             \
    X(strDdLb, "strDdLb", "strDdLb", NONE)                                                                             \
    X(strGfQfLb, "strGfQfLb", "strGfQfLb", NONE)                                                                       \
    X(strHbGd, "strHbGd", "strHbGd", NONE)

// Four unflagged entries whose document keys drop the leading d (dJxfSl is "JxfSl", dZhfSl is
// "ZhfSl", dQtClf is "QtClf", dTxClf is "TxClf"), while their transfer keys keep it.
#define PS_DECSTZ_FIELDS(X)                                                                                            \
    X(dJxfSl, "JxfSl", "dJxfSl", NONE)                                                                                 \
    X(dZhfSl, "ZhfSl", "dZhfSl", NONE)                                                                                 \
    X(dQtClf, "QtClf", "dQtClf", NONE)                                                                                 \
    X(dTxClf, "TxClf", "dTxClf", NONE)

// Same pattern as PS_DECSTZ_FIELDS: four unflagged entries whose document keys lack the leading d
// (dXxZzs is "XxZzs", dInCity is "InCity", dInTown is "InTown", dInVillage is "InVillage"), while
// the transfer form uses the member names.
#define PS_ZZSTZ_FIELDS(X)                                                                                             \
    X(dXxZzs, "XxZzs", "dXxZzs", NONE)                                                                                 \
    X(dInCity, "InCity", "dInCity", NONE)                                                                              \
    X(dInTown, "InTown", "dInTown", NONE)                                                                              \
    X(dInVillage, "InVillage", "dInVillage", NONE)

// Four unflagged entries whose document keys drop the leading str or d: strClMc is "ClMc", dTzXs
// is "TzXs", dZsl is "Zsl" and strYjWj is "YjWj". The transfer form uses the member names
// unchanged.
#define PS_CLCS_FIELDS(X)                                                                                              \
    X(strClMc, "ClMc", "strClMc", NONE)                                                                                \
    X(dTzXs, "TzXs", "dTzXs", NONE)                                                                                    \
    X(dZsl, "Zsl", "dZsl", NONE)                                                                                       \
    X(strYjWj, "YjWj", "strYjWj", NONE)

// The three parts of a regulation document are read only when present (document form).
#define PS_WH_CONTENT_FIELDS(X)                                                                                        \
    X(strCode, "WhMc", "strCode", NONE)                                                                                \
    X(deCsTz, "DeCsTz", "deCsTz", KD)                                                                                  \
    X(zzsTz, "ZzsTz", "zzsTz", KD)                                                                                     \
    X(listClCsInfo, "ClCs", "listClCsInfo", KD)

// Four unflagged entries, isBh, dekname, dektable and debhfw, with no document key, so they are
// carried only in the transfer form, each under its member name; a document-form expansion skips
// all four.
#define PS_ROW_DATA_FIELDS(X)                                                                                          \
    X(isBh, nullptr, "isBh", NONE)                                                                                     \
    X(dekname, nullptr, "dekname", NONE)                                                                               \
    X(dektable, nullptr, "dektable", NONE)                                                                             \
    X(debhfw, nullptr, "debhfw", NONE)

// Nine unflagged entries, gzid through deList, none with a document key. These fields travel only
// in the transfer form, each under its member name, and a document-form expansion that skips null
// keys maps none of them.
#define PS_FA_DATA_FIELDS(X)                                                                                           \
    X(gzid, nullptr, "gzid", NONE)                                                                                     \
    X(fid, nullptr, "fid", NONE)                                                                                       \
    X(bh, nullptr, "bh", NONE)                                                                                         \
    X(famc, nullptr, "famc", NONE)                                                                                     \
    X(ztxs, nullptr, "ztxs", NONE)                                                                                     \
    X(hsstr, nullptr, "hsstr", NONE)                                                                                   \
    X(degd, nullptr, "degd", NONE)                                                                                     \
    X(deksx, nullptr, "deksx", NONE)                                                                                   \
    X(deList, nullptr, "deList", NONE)

// Three entries with no key in either form and no flag, so a JSON mapping that reads or writes by
// key has nothing to map here. Only an expansion that uses the member names alone, such as an
// equality operator, makes use of them.
#define PS_SER_CONTENT_FIELDS(X)                                                                                       \
    X(strName, nullptr, nullptr, NONE)                                                                                 \
    X(strContent, nullptr, nullptr, NONE)                                                                              \
    X(bSelected, nullptr, nullptr, NONE)

// Four entries, moBanName, path, yiJu and shuoMing, keyed by member name in both forms and
// carrying no flag, so the generic reader and writer map each field directly in documents and
// transfers alike.
#define PS_JL_TAX_TEMPLATE_FIELDS(X)                                                                                   \
    X(moBanName, "moBanName", "moBanName", NONE)                                                                       \
    X(path, "path", "path", NONE)                                                                                      \
    X(yiJu, "yiJu", "yiJu", NONE)                                                                                      \
    X(shuoMing, "shuoMing", "shuoMing", NONE)
