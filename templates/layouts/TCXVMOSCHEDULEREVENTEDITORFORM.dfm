component-text 1
object cxVmoSchedulerEventEditorForm: TcxVmoSchedulerEventEditorForm
  Width = 560
  Height = 470
  BorderStyle = bsDialog
  Position = poMainFormCenter
  Caption = 'Event'
  object pnlButtons: TPanel
    Align = alBottom
    Height = 42
    BevelOuter = bvNone
    object pnlRecurrence: TPanel
      Align = alLeft
      Width = 130
      BevelOuter = bvNone
      object btnRecurrence: TButton
        Left = 8
        Top = 8
        Width = 110
        Caption = '&Recurrence'
      end
    end
    object pnlThreeButtons: TPanel
      Align = alRight
      Width = 290
      BevelOuter = bvNone
      object btnOk: TButton
        Left = 8
        Top = 8
        Width = 88
        Caption = 'OK'
        Default = True
        ModalResult = 1
      end
      object btnCancel: TButton
        Left = 102
        Top = 8
        Width = 88
        Caption = 'Cancel'
        Cancel = True
        ModalResult = 2
      end
      object btnDelete: TButton
        Left = 196
        Top = 8
        Width = 88
        Caption = '&Delete'
      end
    end
  end
  object pnlInformation: TPanel
    Align = alTop
    Height = 30
    BevelOuter = bvNone
    Color = 14745599
    object lbInformation: TLabel
      Left = 10
      Top = 7
      Caption = 'Conflicts with another event in your schedule.'
    end
    object btnFindTime: TButton
      Left = 390
      Top = 3
      Width = 160
      Height = 24
      Caption = 'Find available time'
    end
  end
  object pnlCaption: TPanel
    Align = alTop
    Height = 92
    BevelOuter = bvNone
    object lbSubject: TLabel
      Left = 10
      Top = 12
      Caption = 'Subject:'
    end
    object teSubject: TEdit
      Left = 100
      Top = 8
      Width = 450
    end
    object lbLocation: TLabel
      Left = 10
      Top = 40
      Caption = 'Location:'
    end
    object teLocation: TEdit
      Left = 100
      Top = 36
      Width = 250
    end
    object lbLabel: TLabel
      Left = 362
      Top = 40
      Caption = 'Label:'
    end
    object icbLabel: TComboBox
      Left = 410
      Top = 36
      Width = 140
      Style = csDropDownList
    end
    object Bevel1: TBevel
      Left = 10
      Top = 72
      Width = 540
      Height = 2
      Shape = bsTopLine
    end
  end
  object pnlTime: TPanel
    Align = alTop
    Height = 64
    BevelOuter = bvNone
    object lbStartTime: TLabel
      Left = 10
      Top = 8
      Caption = 'Start time:'
    end
    object deStart: TDateTimePicker
      Left = 100
      Top = 4
      Width = 130
      Kind = dtkDate
    end
    object teStart: TDateTimePicker
      Left = 236
      Top = 4
      Width = 80
      Kind = dtkTime
      Format = 'HH:mm'
    end
    object cbAllDayEvent: TCheckBox
      Left = 330
      Top = 6
      Width = 200
      Caption = 'All day event'
    end
    object lbEndTime: TLabel
      Left = 10
      Top = 38
      Caption = 'End time:'
    end
    object deEnd: TDateTimePicker
      Left = 100
      Top = 34
      Width = 130
      Kind = dtkDate
    end
    object teEnd: TDateTimePicker
      Left = 236
      Top = 34
      Width = 80
      Kind = dtkTime
      Format = 'HH:mm'
    end
  end
  object pnlRecurrenceInfo: TPanel
    Align = alTop
    Height = 40
    BevelOuter = bvNone
    Visible = False
    object lbRecurrence: TLabel
      Left = 10
      Top = 12
      Caption = 'Recurrence:'
    end
    object lbRecurrencePattern: TLabel
      Left = 100
      Top = 12
      Width = 450
      Caption = ''
    end
  end
  object pnlPlaceHolder: TPanel
    Align = alTop
    Height = 34
    BevelOuter = bvNone
    object pnlReminder: TPanel
      Align = alLeft
      Width = 290
      BevelOuter = bvNone
      object cbReminder: TCheckBox
        Left = 10
        Top = 8
        Width = 90
        Caption = 'Reminder:'
      end
      object cbReminderMinutesBeforeStart: TComboBox
        Left = 100
        Top = 4
        Width = 130
      end
    end
    object pnlShowTimeAs: TPanel
      Align = alClient
      BevelOuter = bvNone
      object lbShowTimeAs: TLabel
        Left = 8
        Top = 8
        Caption = 'Show time as:'
      end
      object icbShowTimeAs: TComboBox
        Left = 120
        Top = 4
        Width = 130
        Style = csDropDownList
      end
    end
  end
  object pnlResource: TPanel
    Align = alTop
    Height = 62
    BevelOuter = bvNone
    object lbResource: TLabel
      Left = 10
      Top = 8
      Caption = 'Resource(s):'
    end
    object cbResources: TListBox
      Left = 100
      Top = 4
      Width = 450
      Height = 54
      MultiSelect = True
      Columns = 3
    end
  end
  object pnlMessage: TPanel
    Align = alClient
    BevelOuter = bvNone
    BorderWidth = 8
    object meMessage: TMemo
      Align = alClient
      ScrollBars = ssVertical
    end
  end
end
