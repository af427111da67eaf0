component-text 1
object frmReportDlg: TfrmReportDlg
  Width = 440
  Height = 500
  BorderStyle = bsDialog
  Position = poMainFormCenter
  Caption = 'Reports'
  object Panel2: TPanel
    Align = alTop
    Height = 58
    BevelOuter = bvNone
    object cxImage1: TImage
      Left = 8
      Top = 9
      Width = 40
      Height = 40
      Stretch = True
    end
    object cxLabel1: TLabel
      Left = 56
      Top = 6
      Width = 372
      Height = 48
      AutoSize = False
      WordWrap = True
      Caption = 'Select file and press Ok. Use "Edit Report" command on the toolbar to design report form.'
    end
  end
  object dxBarDockControl1: TdxBarDockControl
    Align = alTop
    Height = 26
  end
  object Panel1: TPanel
    Align = alBottom
    Height = 40
    BevelOuter = bvNone
    object BtnOK: TButton
      Left = 252
      Top = 8
      Width = 84
      Caption = 'OK'
      Default = True
    end
    object BtnCancel: TButton
      Left = 344
      Top = 8
      Width = 84
      Caption = 'Cancel'
      Cancel = True
      ModalResult = 2
    end
  end
  object cxMemo1: TMemo
    Align = alBottom
    Height = 84
    ReadOnly = True
    ScrollBars = ssVertical
  end
  object TLDirTree: TcxTreeList
    Align = alClient
    Images = ImageList
    PopupMenu = PopupMenu1
    OptionsView.Headers = False
    object colName: TcxTreeListColumn
      Caption.Text = 'Name'
      Width = 400
      SortOrder = soAscending
    end
    object colType: TcxTreeListColumn
      Caption.Text = 'Type'
      Visible = False
    end
    object colSize: TcxTreeListColumn
      Caption.Text = 'Size'
      Visible = False
      Alignment = taRightJustify
    end
  end
  object ImageList: TImageList
  end
  object ToolImages: TImageList
  end
  object ActionList1: TActionList
    Images = ToolImages
    object EditReport: TAction
      Caption = 'Designer'
      ImageIndex = 5
    end
    object AddRootDir: TAction
      Caption = 'New folder'
      ImageIndex = 0
    end
    object AddFile: TAction
      Caption = 'New report'
      ImageIndex = 4
    end
    object DeleteFileA: TAction
      Caption = 'Delete'
      ImageIndex = 3
    end
  end
  object dxBarManager: TdxBarManager
    Images = ToolImages
    Bars = <
      item
        Caption = 'Reports'
        DockControl = dxBarDockControl1
        DockingStyle = dsTop
        ItemLinks = <
          item
            Item = dxBarButtonAddRootDir
          end
          item
            Item = dxBarButtonAddFile
          end
          item
            Item = dxBarButtonEditReport
          end
          item
            BeginGroup = True
            Item = dxBarButtonDeleteFileA
          end>
      end>
  end
  object dxBarButtonAddRootDir: TdxBarButton
    Action = AddRootDir
  end
  object dxBarButtonAddFile: TdxBarButton
    Action = AddFile
    PaintStyle = psCaptionGlyph
  end
  object dxBarButtonEditReport: TdxBarButton
    Action = EditReport
    PaintStyle = psCaptionGlyph
  end
  object dxBarButtonDeleteFileA: TdxBarButton
    Action = DeleteFileA
  end
  object PopupMenu1: TPopupMenu
    Images = ToolImages
    object PopupAddRootDir: TMenuItem
      Action = AddRootDir
    end
    object PopupLine1: TMenuItem
      Caption = '-'
    end
    object PopupAddFile: TMenuItem
      Action = AddFile
    end
    object PopupEditReport: TMenuItem
      Action = EditReport
    end
    object PopupLine2: TMenuItem
      Caption = '-'
    end
    object PopupDeleteFileA: TMenuItem
      Action = DeleteFileA
    end
  end
end
